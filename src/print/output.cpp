#include "print/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace koba::print {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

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

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The files a store keeps with journals, and Koba's other files, in capitals.
constexpr std::string_view kStoreFiles[] = {"DEFAULTS.DAT", "ELEMSTAT.DAT", "VECLIST.DAT", "LOCATION.DAT", "SESSION.DAT",
                                            "VICTIMS.DAT",  "VICTIMG.DAT",  "ATTVE.DAT",   "VEINFO.DAT",   "KOBA.CTL"};
constexpr std::string_view kJournalTails[] = {"", "-JOURNAL", "-WAL", "-SHM"};
constexpr std::string_view kOtherFiles[] = {"KOBA.HLP", "PORTS.CFG"};

}  // namespace

bool protected_output_name(std::string_view name) {
  const std::string base = upper(last_part(file_part(name)));
  if (base.empty()) return false;
  if (ends_with(base, ".DEV")) return true;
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
    if (name.size() == 4 && name.substr(0, 3) == "LPT" && name[3] >= '1' && name[3] <= '3') {
      ports.lpt[static_cast<std::size_t>(name[3] - '1')] = value;
    } else if (name.size() == 4 && name.substr(0, 3) == "COM" && name[3] >= '1' && name[3] <= '4') {
      ports.com[static_cast<std::size_t>(name[3] - '1')] = value;
    } else if (name == "SPOOLER") {
      ports.spooler = value;
    }
  }
  return ports;
}

Output::Output(std::string folder, PortSettings ports, platform::CommandRunner& runner, std::string_view name)
    : folder_(std::move(folder)), ports_(std::move(ports)), runner_(runner) {
  const std::string trimmed = trim(name);
  const bool append = !trimmed.empty() && trimmed[0] == '+';
  const std::string n = file_part(trimmed);
  if (protected_output_name(n)) {
    refusal_ = own_file_refusal(n);
    failed_ = true;
    return;
  }
  const std::string port = upper(n);
  std::string device;
  if (port == "PRN" || port.empty()) {
    open_spool();
    return;
  }
  if (port.size() == 4 && port.substr(0, 3) == "LPT" && port[3] >= '1' && port[3] <= '3') {
    device = ports_.lpt[static_cast<std::size_t>(port[3] - '1')];
  } else if (port.size() == 4 && port.substr(0, 3) == "COM" && port[3] >= '1' && port[3] <= '4') {
    device = ports_.com[static_cast<std::size_t>(port[3] - '1')];
  }
  if (!device.empty() && protected_output_name(device)) {
    refusal_ = own_file_refusal(device);  // a port set to one of Koba's own files
    failed_ = true;
    return;
  }
  if (!device.empty()) {
    const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_APPEND);
    if (fd >= 0) file_ = ::fdopen(fd, "ab");
    if (file_ != nullptr) {
      target_ = device;
      return;
    }
    if (fd >= 0) ::close(fd);
  } else if (n.find('/') == std::string::npos && n != "." && n != "..") {
    // A file of the data folder; a name with a folder part could write anywhere, so it is not
    // taken as a file name.
    target_ = folder_ + "/" + n;
    file_ = std::fopen(target_.c_str(), append ? "ab" : "wb");
    if (file_ != nullptr) return;
  }
  open_spool();
}

bool Output::open_spool() {
  char path[] = "/tmp/koba-print-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    failed_ = true;
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  spool_path_ = path;
  target_ = "spooler";
  return file_ != nullptr;
}

Output::~Output() { (void)close(); }

void Output::write(std::string_view bytes) {
  if (file_ == nullptr || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool Output::close() {
  if (closed_) return !failed_;
  closed_ = true;
  if (file_ != nullptr && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (!spool_path_.empty()) {
    if (!failed_ && runner_.run_program(ports_.spooler, {spool_path_}) != 0) failed_ = true;
    ::unlink(spool_path_.c_str());
  }
  return !failed_;
}

}  // namespace koba::print
