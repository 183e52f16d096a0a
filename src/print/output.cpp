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

#include "platform/file_mode.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "print/pdf.h"

namespace koba::print {

namespace {

constexpr std::size_t kNoticeWidth = 60;

using platform::upper;

// A name or a line of PORTS.CFG without the blanks and tabs around it.
std::string trim(std::string_view s) { return std::string(platform::trim(s, " \t")); }

// The name without its "+" and blanks.
std::string file_part(std::string_view name) {
  std::string n = trim(name);
  if (!n.empty() && n[0] == '+') n = trim(n.substr(1));
  return n;
}

// The last part of a name with folders ("/" or "\\"), "." parts and trailing separators left out.
std::string last_part(std::string_view name) {
  std::string last;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  return last;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The device index of a port name: LPT1..LPT3 (0..2) or COM1..COM4 (0..3); -1 otherwise.
int port_index(std::string_view port, std::string_view kind, char last) {
  if (port.size() != 4 || port.substr(0, 3) != kind || port[3] < '1' || port[3] > last) return -1;
  return port[3] - '1';
}

std::string cut(std::string_view s, std::size_t width = kNoticeWidth) { return std::string(platform::first_chars(s, width)); }

// The first lines of a program's message, blank lines left out.
std::vector<std::string> message_lines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  while (lines.size() < count && std::getline(in, line)) {
    line = trim(line);
    if (!line.empty()) lines.push_back(cut(line));
  }
  return lines;
}

// Writes all of the bytes to fd, waiting (and asking `waiting`) while a device takes no more.
enum class WriteEnd : std::uint8_t { Done, Failed, Stopped };
WriteEnd write_all(int fd, std::string_view bytes, const std::function<bool(std::int64_t)>& waiting, int& error) {
  const auto start = std::chrono::steady_clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) == 0 && waiting) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!waiting(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count())) return WriteEnd::Stopped;
      }
      continue;
    }
    error = n < 0 ? errno : EIO;
    return WriteEnd::Failed;
  }
  return WriteEnd::Done;
}

void lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

// The files a store keeps with journals, and Koba's other files, in capitals.
constexpr std::string_view kStoreFiles[] = {"DEFAULTS.DAT", "ELEMSTAT.DAT", "VECLIST.DAT", "LOCATION.DAT", "SESSION.DAT",
                                            "VICTIMS.DAT",  "VICTIMG.DAT",  "ATTVE.DAT",   "VEINFO.DAT",   "KOBA.CTL"};
constexpr std::string_view kJournalTails[] = {"", "-JOURNAL", "-WAL", "-SHM"};
constexpr std::string_view kOtherFiles[] = {"KOBA.HLP", "PORTS.CFG", "KOBA.CFG"};
constexpr std::string_view kPageFileTail = ".pages";

}  // namespace

bool protected_output_name(std::string_view name) {
  const std::string base = upper(last_part(file_part(name)));
  if (base.empty()) return false;
  if (base.ends_with(".DEV") || base.ends_with(".PDF" + upper(kPageFileTail))) return true;
  for (std::string_view f : kOtherFiles) {
    if (base == f) return true;
  }
  for (std::string_view f : kStoreFiles) {
    if (base.size() < f.size() || std::string_view(base).substr(0, f.size()) != f) continue;
    const std::string_view tail = std::string_view(base).substr(f.size());
    for (std::string_view t : kJournalTails) {
      if (tail == t) return true;
    }
    if (tail.substr(0, 3) == "-MJ") return true;  // the super-journal of a commit over several files
  }
  return false;
}

std::string own_file_refusal(std::string_view name) {
  return upper(last_part(file_part(name))) + " is Koba's own file; nothing was printed.";
}

PortSettings read_port_settings(const std::string& folder) {
  PortSettings ports;
  std::ifstream in(folder + "/PORTS.CFG");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '!') continue;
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
               std::string title)
    : folder_(std::move(folder)), ports_(std::move(ports)), runner_(runner), title_(std::move(title)) {
  const std::string trimmed = trim(name);
  append_ = !trimmed.empty() && trimmed[0] == '+';
  name_ = file_part(trimmed);
  if (protected_output_name(name_)) {
    kind_ = Kind::Refused;
    refusal_ = own_file_refusal(name_);
    return;
  }
  const std::string port = upper(name_);
  if (port == "PRN" || port.empty()) return;  // the spooler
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

Output::~Output() { (void)close(); }

void Output::write(std::string_view text) {
  if (text.empty()) return;
  if (!stream_.empty() && stream_.back().kind == Piece::Kind::Text) {
    stream_.back().bytes += text;
  } else {
    stream_.push_back({Piece::Kind::Text, std::string(text)});
  }
}

void Output::write_control(std::string_view bytes, int columns) {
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
  closed_ = true;
}

void Output::end_page() { stream_.push_back({Piece::Kind::PageEnd, {}}); }

void Output::set_sheet(const Sheet& sheet) { stream_.push_back({Piece::Kind::Sheet, {}, 0, sheet}); }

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
  // Failed: what went wrong, then the standard printer. Not opened: the standard printer only.
  if (w == Written::Failed) notice_ = message_lines(error, 2);
  delivered_ = spool(waiting);
  if (delivered_ && w == Written::Failed) notice_.emplace_back(kSentToStandardPrinter);
  return delivered_;
}

Output::Written Output::write_file(std::string& error) {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return Written::NotOpened;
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
  return ok ? Written::Done : Written::Failed;
}

Output::Written Output::write_pdf(std::string& error) {
  // The page file is the lock of the PDF: it is never replaced, only rewritten in place.
  const std::string pages_path = path_ + std::string(kPageFileTail);
  const int fd = ::open(pages_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Written::NotOpened;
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
    (void)read_whole(pages_path, text);
    auto kept = read_page_file(text, old_pdf);
    if (!kept) return fail(name_ + " is not a PDF as Koba last wrote it:\nno pages can be added to it.");
    pages = std::move(*kept);
  }
  std::vector<SheetPage> added = lay_out(stream_);
  if (append_ && added.empty() && !old_pdf.empty()) {
    ::close(fd);
    return Written::Done;  // nothing to add to a PDF with pages
  }
  pages.insert(pages.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  const auto pdf = render_pdf(pages, title_);
  if (!pdf) return fail("The PDF " + name_ + " could not be made.");
  // The new PDF replaces the old one whole, or not at all.
  std::string temp = path_ + ".XXXXXX";
  const int out = ::mkstemp(temp.data());
  if (out < 0) return fail("The PDF " + name_ + " could not be written:\n" + std::strerror(errno));
  int err = 0;
  const bool written = write_all(out, *pdf, {}, err) == WriteEnd::Done && ::fsync(out) == 0;
  if (!written && err == 0) err = errno;
  (void)::fchmod(out, platform::new_file_mode());
  ::close(out);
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
  if (fd < 0) return Written::NotOpened;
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
  return Written::Done;
}

bool Output::spool(const Waiting& waiting) {
  target_ = "spooler";
  const std::string bytes = render_bytes(stream_, Charset::Utf8);
  if (bytes.empty()) return true;  // nothing to print
  std::string path = (std::filesystem::temp_directory_path() / "koba-print-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  int err = 0;
  if (fd < 0 || write_all(fd, bytes, {}, err) != WriteEnd::Done) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    target_.clear();
    notice_.emplace_back(kNoPrinter);
    return false;
  }
  ::close(fd);
  std::vector<std::string> argv = ports_.spooler.empty() ? std::vector<std::string>{"lp"} : ports_.spooler;
  const bool has_file = std::find(argv.begin(), argv.end(), "{file}") != argv.end();
  const bool has_title = std::find(argv.begin(), argv.end(), "{title}") != argv.end();
  for (auto& w : argv) {
    if (w == "{file}") w = path;
    if (w == "{title}") w = title_;
  }
  if (!has_file) {
    if (!has_title) {
      argv.emplace_back("-t");
      argv.push_back(title_);
    }
    argv.push_back(path);
  }
  const std::string program = argv.front();
  argv.erase(argv.begin());
  const std::string what = "the spooler (" + program + ")";
  const auto run = runner_.run_watched(program, argv, [&](std::int64_t ms) { return !waiting || waiting(what, ms); });
  ::unlink(path.c_str());
  if (run.stopped) {
    target_.clear();
    notice_.emplace_back(kSpoolerStopped);
    notice_.emplace_back(kMayNotPrint);
    return false;
  }
  if (run.status != 0) {
    target_.clear();
    notice_.emplace_back(kNoPrinter);
    for (auto& l : message_lines(run.output, 4 - std::min<std::size_t>(notice_.size(), 3))) notice_.push_back(std::move(l));
    return false;
  }
  return true;
}

}  // namespace koba::print
