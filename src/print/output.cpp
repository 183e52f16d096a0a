#include "print/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/file_mode.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "print/pdf.h"

namespace koba::print {

namespace {

using platform::upper;

// A name or a line of PORTS.CFG without the blanks and tabs around it.
std::string trim(std::string_view s) { return std::string(platform::trim(s, " \t")); }

// The name without its "+" and blanks.
std::string file_part(std::string_view name) {
  std::string n = trim(name);
  // Just one "+" is taken, so a second one would stay as part of the name.
  if (!n.empty() && n[0] == '+') n = trim(n.substr(1));
  return n;
}

// Splits at white space and knows no quotes, so a single word can never hold a blank.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The device index of a port name: LPT1..LPT3 (0..2) or COM1..COM4 (0..3); -1 otherwise.
int port_index(std::string_view port, std::string_view kind, char last) {
  // Compares with capitals, so callers pass the name through upper() first.
  if (port.size() != 4 || port.substr(0, 3) != kind || port[3] < '1' || port[3] > last) return -1;
  return port[3] - '1';
}

std::string cut(std::string_view s, std::size_t width = kNoticeWidth) { return std::string(platform::first_chars(s, width)); }

// The first lines of a program's message, blank lines left out.
std::vector<std::string> message_lines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  // Blank lines do not use up the count; reading stops once enough lines with text are found.
  while (lines.size() < count && std::getline(in, line)) {
    line = trim(line);
    if (!line.empty()) lines.push_back(cut(line));
  }
  return lines;
}

// A text in notice lines, one after the other in a message.
std::string wrapped(std::string_view text) {
  std::string out;
  for (const std::string& line : notice_lines(text)) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// Writes all of the bytes to fd, waiting (and asking `waiting`) while a device takes no more.
enum class WriteEnd : std::uint8_t { Done, Failed, Stopped };
// Returns Done only when every byte was taken, and sets error only for Failed. An empty `waiting`
// means the wait is never given up.
WriteEnd write_all(int fd, std::string_view bytes, const std::function<bool(std::int64_t)>& waiting, int& error) {
  const auto start = std::chrono::steady_clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take just a part, so the rest is offered again.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // Only a full 100 ms without room asks `waiting`. The time it gets runs from the start of
      // the whole write, not from the last byte taken. When poll itself fails, the next write
      // shows the cause.
      if (::poll(&p, 1, 100) == 0 && waiting) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!waiting(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count())) return WriteEnd::Stopped;
      }
      continue;
    }
    // A write that takes nothing sets no errno, so a general input/output error stands in for it.
    error = n < 0 ? errno : EIO;
    return WriteEnd::Failed;
  }
  return WriteEnd::Done;
}

// Waits until any other holder lets go, and a signal only starts the wait again. The lock binds
// just those who ask for it too, and it ends when the descriptor is closed.
void lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // For an empty file this marks s as failed but not `in`, so an empty file still counts as read.
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

// In small letters because it is also added to the real file name; the name check puts it in
// capitals first.
constexpr std::string_view kPageFileTail = ".pages";

std::string pages_text(int pages) {
  if (pages == 0) return "no pages";
  return pages == 1 ? "1 page" : fmt::format("{} pages", pages);
}

std::string jobs_text(const std::vector<std::string>& jobs) {
  if (jobs.empty()) return {};
  if (jobs.size() == 1) return " (job " + jobs[0] + ")";
  if (jobs.size() == 2) return " (jobs " + jobs[0] + " and " + jobs[1] + ")";
  return fmt::format(" ({} jobs, {} to {})", jobs.size(), jobs.front(), jobs.back());
}

}  // namespace

std::vector<std::string> notice_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (platform::char_count(text) > kNoticeWidth) {
    std::size_t cut_at = platform::first_chars(text, kNoticeWidth + 1).find_last_of(' ');
    if (cut_at == std::string_view::npos || cut_at == 0) cut_at = platform::first_chars(text, kNoticeWidth).size();
    lines.emplace_back(text.substr(0, cut_at));
    text.remove_prefix(cut_at);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty()) lines.emplace_back(text);
  return lines;
}

std::vector<std::string> delivery_lines(const Delivery& d) {
  std::string text;
  switch (d.where) {
    case Delivery::Where::Nowhere: return {};
    case Delivery::Where::File:
      text = (d.added ? "Added to " : "Written to ") + d.name + " (" + pages_text(d.pages);
      if (d.added && d.pages_in_all > 0) text += fmt::format(", {} in all", d.pages_in_all);
      text += ")";
      break;
    case Delivery::Where::Device: text = "Sent to " + d.name + " (" + pages_text(d.pages) + ")"; break;
    case Delivery::Where::Queue: text = "Sent to queue " + d.name + jobs_text(d.jobs); break;
    case Delivery::Where::StandardPrinter:
      text = "Sent to the standard printer" + (d.name.empty() ? "" : ", queue " + d.name) + jobs_text(d.jobs);
      break;
  }
  return notice_lines(text);
}

std::vector<Delivery> merge_deliveries(const std::vector<Delivery>& deliveries) {
  std::vector<Delivery> merged;
  for (const Delivery& d : deliveries) {
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&d](const Delivery& m) { return m.where == d.where && m.name == d.name; });
    if (same == merged.end()) {
      merged.push_back(d);
      continue;
    }
    // Whether the file held something before is the first job's to say.
    same->pages += d.pages;
    if (d.pages_in_all > 0) same->pages_in_all = d.pages_in_all;
    same->jobs.insert(same->jobs.end(), d.jobs.begin(), d.jobs.end());
  }
  return merged;
}

// A settings file that is missing leaves the defaults, since the first read fails. When a name
// comes twice, the later line wins.
PortSettings read_port_settings(const std::string& folder) {
  PortSettings ports;
  std::ifstream in(folder + "/PORTS.CFG");
  std::string line;
  while (std::getline(in, line)) {
    // getline() cuts at the LF, so a file with CR LF endings would otherwise keep the CR in the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '!') continue;
    // The first "=" divides the line, so the value may hold others.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = upper(trim(line.substr(0, eq)));
    const std::string value = trim(line.substr(eq + 1));
    if (const int i = port_index(name, "LPT", '3'); i >= 0) {
      ports.lpt[static_cast<std::size_t>(i)] = value;
    } else if (const int j = port_index(name, "COM", '4'); j >= 0) {
      ports.com[static_cast<std::size_t>(j)] = value;
    } else if (name == "SPOOLER") {
      ports.spooler = words(value);
      if (ports.spooler.empty()) ports.spooler = {"lp"};
    }
  }
  return ports;
}

Output::Output(std::string folder, PortSettings ports, platform::CommandRunner& runner, std::string_view name,
               std::string title, Offsets offsets)
    : folder_(std::move(folder)),
      ports_(std::move(ports)),
      runner_(runner),
      title_(std::move(title)),
      offsets_(offsets) {
  const std::string trimmed = trim(name);
  append_ = !trimmed.empty() && trimmed[0] == '+';
  name_ = file_part(trimmed);
  if (protected_output_name(name_)) {
    kind_ = Kind::Refused;
    refusal_ = own_file_refusal(name_);
    return;
  }
  const std::string port = upper(name_);
  if (port == "PRN" || port.empty()) return;  // the spooler's standard queue
  if (is_queue_port(name_)) {
    queue_ = name_;
    return;
  }
  const int lpt = port_index(port, "LPT", '3');
  const int com = port_index(port, "COM", '4');
  if (lpt >= 0 || com >= 0) {
    // A port is never a file of the data folder; one given no device is the standard printer.
    path_ = lpt >= 0 ? ports_.lpt[static_cast<std::size_t>(lpt)] : ports_.com[static_cast<std::size_t>(com)];
    if (path_.empty()) return;
    if (protected_output_name(path_)) {  // a port set to one of Koba's own files
      kind_ = Kind::Refused;
      refusal_ = own_file_refusal(path_);
      return;
    }
    kind_ = Kind::Device;
    return;
  }
  // A file of the data folder; a name with a folder part could write anywhere, so it is not
  // taken as a file name.
  if (name_.find_first_of("/\\") != std::string::npos || name_ == "." || name_ == "..") return;
  path_ = folder_ + "/" + name_;
  kind_ = port.ends_with(".PDF") ? Kind::Pdf : Kind::File;
}

// Closes without a `waiting` function, so a busy device cannot be given up from here, and the
// result is lost. Callers who need the result or the notice call close() themselves first.
Output::~Output() { (void)close(); }

void Output::write(std::string_view text) {
  if (text.empty()) return;
  // Text that follows text joins the same piece; a control, page end or sheet between them starts
  // a new one and so keeps its place in the order.
  if (!stream_.empty() && stream_.back().kind == Piece::Kind::Text) {
    stream_.back().bytes += text;
  } else {
    stream_.push_back({Piece::Kind::Text, std::string(text)});
  }
}

void Output::write_control(std::string_view bytes, int columns) {
  // A control without bytes is still kept when it has columns.
  if (bytes.empty() && columns == 0) return;
  stream_.push_back({Piece::Kind::Control, std::string(bytes), columns});
}

void Output::write(const Stream& pieces) {
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Text: write(p.bytes); break;
      case Piece::Kind::Control: write_control(p.bytes, p.columns); break;
      case Piece::Kind::PageEnd: end_page(); break;
      case Piece::Kind::Sheet: set_sheet(p.sheet); break;
    }
  }
}

void Output::discard() {
  stream_.clear();
  // Marks the output as closed so that the destructor delivers nothing.
  closed_ = true;
}

void Output::end_page() { stream_.push_back({Piece::Kind::PageEnd, {}}); }

void Output::set_sheet(const Sheet& sheet) { stream_.push_back({Piece::Kind::Sheet, {}, 0, sheet}); }

int Output::pages() const { return page_count(stream_, offsets_); }

Output::Written Output::refuse(Refusal refusal, std::string_view name) {
  refusal_ = refusal_text(refusal, name, kNothingPrinted);
  return Written::Refused;
}

bool Output::close(const Waiting& waiting) {
  if (closed_) return delivered_;
  closed_ = true;
  if (kind_ == Kind::Refused) return false;
  std::string error;
  Written w = Written::NotOpened;
  switch (kind_) {
    case Kind::File: w = write_file(error); break;
    case Kind::Pdf: w = write_pdf(error); break;
    case Kind::Device: w = write_device(waiting, error); break;
    default: break;
  }
  if (w == Written::Refused) return false;
  if (w == Written::Done) {
    target_ = path_;
    delivered_ = true;
    return true;
  }
  if (w == Written::Stopped) {
    notice_ = {cut("Printing on " + name_ + " was stopped: the printer took no more;"),
               "part of the output may have printed."};
    return false;
  }
  // Failed or not opened: what went wrong (a file of the folder that could not be opened says
  // why, a PDF that could not be made why not), then the standard printer.
  notice_ = message_lines(error, 3);
  delivered_ = spool(waiting);
  return delivered_;
}

Output::Written Output::write_file(std::string& error) {
  const OpenedFile file = open_output_file(folder_, name_, Opening::Append);
  if (file.refusal != Refusal::None) return refuse(file.refusal, name_);
  if (file.fd < 0) {
    error = cut("The file " + name_ + " could not be opened:") + "\n" + std::strerror(file.error);
    return Written::NotOpened;
  }
  const int fd = file.fd;
  lock(fd);  // the job goes in whole, never mixed with another station's job
  if (!append_ && ::ftruncate(fd, 0) != 0) {
    error = "The file " + name_ + " could not be emptied:\n" + std::strerror(errno);
    ::close(fd);
    return Written::Failed;
  }
  const off_t start = ::lseek(fd, 0, SEEK_END);
  int err = 0;
  const bool ok = write_all(fd, render_bytes(stream_, Charset::Utf8), {}, err) == WriteEnd::Done;
  if (!ok) {
    // The file goes back to what it held, so that no job lies in it cut short.
    if (start >= 0) (void)!::ftruncate(fd, start);
    error = "The file " + name_ + " could not be written:\n" + std::strerror(err);
  }
  ::close(fd);  // and the lock with it
  if (ok) delivery_ = {Delivery::Where::File, name_, pages(), start > 0};
  return ok ? Written::Done : Written::Failed;
}

Output::Written Output::write_pdf(std::string& error) {
  // Neither the PDF nor its page file may be a link or one of Koba's own files under another
  // name: the PDF is replaced by renaming, so its name is judged as a name to replace.
  if (const Refusal r = replace_refusal(folder_, name_); r != Refusal::None) return refuse(r, name_);
  // Without the PDF module no PDF can be made: told before any file is touched.
  if (const std::string why = pdf_unavailable(); !why.empty()) {
    error = wrapped("The PDF " + name_ + " could not be made: " + why);
    return Written::Failed;
  }
  // The page file is the lock of the PDF: it is never replaced, only rewritten in place.
  const std::string pages_name = name_ + std::string(kPageFileTail);
  const OpenedFile page_file = open_output_file(folder_, pages_name, Opening::ReadWrite);
  if (page_file.refusal != Refusal::None) return refuse(page_file.refusal, pages_name);
  if (page_file.fd < 0) {
    error = cut("The file " + pages_name + " could not be opened:") + "\n" + std::strerror(page_file.error);
    return Written::NotOpened;
  }
  const int fd = page_file.fd;
  lock(fd);
  auto fail = [&](std::string why) {
    error = std::move(why);
    ::close(fd);
    return Written::Failed;
  };
  std::vector<SheetPage> pages;
  std::string old_pdf;
  if (append_ && read_whole(path_, old_pdf)) {
    std::string text;
    (void)read_whole(path_ + std::string(kPageFileTail), text);
    auto kept = read_page_file(text, old_pdf);
    if (!kept) return fail(name_ + " is not a PDF as Koba last wrote it:\nno pages can be added to it.");
    pages = std::move(*kept);
  }
  std::vector<SheetPage> added = lay_out(stream_, offsets_);
  const std::size_t before = pages.size();
  delivery_ = {Delivery::Where::File, name_, static_cast<int>(added.size()), before > 0,
               static_cast<int>(before + added.size())};
  if (append_ && added.empty() && !old_pdf.empty()) {
    ::close(fd);
    return Written::Done;  // nothing to add to a PDF with pages
  }
  pages.insert(pages.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  std::string why;
  const auto pdf = render_pdf(pages, title_, &why);
  if (!pdf) return fail(wrapped("The PDF " + name_ + " could not be made: " + why));
  // The new PDF replaces the old one whole, or not at all.
  std::string temp = path_ + ".XXXXXX";
  const int out = ::mkstemp(temp.data());
  if (out < 0) return fail("The PDF " + name_ + " could not be written:\n" + std::strerror(errno));
  int err = 0;
  const bool written = write_all(out, *pdf, {}, err) == WriteEnd::Done && ::fsync(out) == 0;
  if (!written && err == 0) err = errno;
  (void)::fchmod(out, platform::new_file_mode());
  ::close(out);
  // The name may have been made a link meanwhile: judged again just before it is replaced.
  if (const Refusal r = written ? replace_refusal(folder_, name_) : Refusal::None; r != Refusal::None) {
    ::unlink(temp.c_str());
    ::close(fd);
    return refuse(r, name_);
  }
  if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
    if (err == 0) err = errno;
    ::unlink(temp.c_str());
    return fail("The PDF " + name_ + " could not be written:\n" + std::strerror(err));
  }
  // Should the page file not be written, the PDF is whole all the same; only adding to it
  // later is refused.
  const std::string record = page_file_text(pages, *pdf);
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, record.data(), record.size(), 0);
  ::close(fd);
  return Written::Done;
}

Output::Written Output::write_device(const Waiting& waiting, std::string& error) {
  // Without blocking, so that a printer that is off or a line without carrier cannot hang the
  // station: the wait is watched instead.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = cut("The printer on " + upper(name_) + " could not be reached:") + "\n" + path_ + ": " + std::strerror(errno);
    return Written::NotOpened;
  }
  const std::string what = "the printer on " + upper(name_);
  int err = 0;
  const WriteEnd end = write_all(fd, render_bytes(stream_, Charset::Cp437),
                                 [&](std::int64_t ms) { return !waiting || waiting(what, ms); }, err);
  ::close(fd);
  if (end == WriteEnd::Stopped) return Written::Stopped;
  if (end == WriteEnd::Failed) {
    error = cut("The printer on " + upper(name_) + " failed while printing:") + "\n" + path_ + ": " + std::strerror(err);
    return Written::Failed;
  }
  delivery_ = {Delivery::Where::Device, upper(name_), pages()};
  return Written::Done;
}

bool Output::spool(const Waiting& waiting) {
  target_ = "spooler";
  auto fail = [this](std::vector<std::string> lines) {
    target_.clear();
    for (auto& l : lines) {
      if (notice_.size() < 4) notice_.push_back(std::move(l));
    }
    return false;
  };
  // The queue the job goes to, and what it takes.
  std::string queue;
  if (!queue_.empty()) {
    // A queue's name that fit in the port is its own name; a shortened one is looked for.
    const bool shortened = queue_.size() == kPortNameLength && queue_[7] == '~';
    if (!shortened) queue = queue_.substr(1);
    if (const auto found = shortened ? queue_of_port(queue_, spooler_queues(runner_, ports_.spooler)) : std::nullopt) {
      queue = *found;
    }
    if (queue.empty()) return fail({std::string(kNoPrinter), cut("The spooler has no queue " + queue_ + " any more."),
                                    std::string(kChooseQueueAgain)});
  }
  const std::string shown_queue = queue.empty() ? standard_queue(runner_, ports_.spooler).value_or("") : queue;
  const bool as_pdf = queue_takes(runner_, ports_.spooler, shown_queue) == QueueTakes::Pdf;
  std::string bytes;
  int page_count = 0;
  if (as_pdf) {
    const std::vector<SheetPage> pages = lay_out(stream_, offsets_);
    page_count = static_cast<int>(pages.size());
    std::string why;
    if (const auto pdf = render_pdf(pages, title_, &why)) bytes = *pdf;
    if (bytes.empty() && !pages.empty()) {
      std::vector<std::string> lines = notice_lines("The PDF of the job could not be made: " + why);
      lines.insert(lines.begin(), std::string(kNoPrinter));
      return fail(std::move(lines));
    }
  } else {
    bytes = render_bytes(stream_, Charset::Utf8);
    page_count = pages();
  }
  const Delivery::Where where = queue_.empty() ? Delivery::Where::StandardPrinter : Delivery::Where::Queue;
  delivery_ = {where, shown_queue, page_count};
  if (bytes.empty()) return true;  // nothing to print
  std::string path = (std::filesystem::temp_directory_path() / "koba-print-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  int err = 0;
  if (fd < 0 || write_all(fd, bytes, {}, err) != WriteEnd::Done) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    delivery_ = {};
    return fail({std::string(kNoPrinter)});
  }
  ::close(fd);
  const std::string program = ports_.spooler.empty() ? "lp" : ports_.spooler.front();
  const std::string what = "the spooler (" + program + ")";
  const Spooled sent = spool_job(runner_, ports_.spooler, {path, title_, queue, as_pdf},
                                 [&](std::int64_t ms) { return !waiting || waiting(what, ms); });
  ::unlink(path.c_str());
  if (sent.stopped) {
    delivery_ = {};
    return fail({std::string(kSpoolerStopped), std::string(kMayNotPrint)});
  }
  if (!sent.sent) {
    delivery_ = {};
    std::vector<std::string> lines = {std::string(kNoPrinter),
                                      cut("The job " + title_ + (queue.empty() ? "" : " to queue " + queue) + ":")};
    lines.insert(lines.end(), sent.message.begin(), sent.message.end());
    return fail(std::move(lines));
  }
  if (!sent.job.empty()) delivery_.jobs.push_back(sent.job);
  return true;
}

}  // namespace koba::print
