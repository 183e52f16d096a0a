#include "print/output.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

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
  std::string n = trim(name);
  const bool append = !n.empty() && n[0] == '+';
  if (append) n = trim(n.substr(1));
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
