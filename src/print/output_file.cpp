#include "print/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/event_log.h"

namespace koba::print {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The last part of a name with folders ("/" or "\\"), "." parts and trailing separators left out.
std::string_view last_part(std::string_view name) {
  std::string_view last;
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
constexpr std::string_view kOtherFiles[] = {"KOBA.HLP", "PORTS.CFG", "KOBA.CFG", platform::kLogFileName,
                                            platform::kOldLogFileName};

// The texts of the refusals, by Refusal.
constexpr std::string_view kRefusalTexts[] = {
    "",
    " is Koba's own file; ",
    " is a link to another file; ",
    " is one of several names of one file; ",
    " is not a plain file; ",
};

// Whether the file (device, inode) is one of Koba's own files in the folder under another name
// than `name`: a data file, journal, control file ... that a link of the folder leads to.
bool own_file(const std::string& folder, const std::string& name, dev_t dev, ino_t ino) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool own = false;
  while (!own) {
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string_view entry = e->d_name;
    if (entry == name || !protected_output_name(entry)) continue;
    // A plain file of the folder is the file itself when its inode is (it lies on the folder's
    // device, as the file does); a link, or an entry the folder does not type, is followed.
    if (e->d_type == DT_REG) {
      own = e->d_ino == ino;
      continue;
    }
    struct stat st {};
    own = ::stat((folder + "/" + std::string(entry)).c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  }
  ::closedir(dir);
  return own;
}

Refusal judge(const std::string& folder, const std::string& name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return Refusal::Link;
  if (!S_ISREG(st.st_mode)) return Refusal::NotPlain;
  if (st.st_nlink > 1) return Refusal::HardLink;
  if (own_file(folder, name, st.st_dev, st.st_ino)) return Refusal::OwnFile;
  return Refusal::None;
}

}  // namespace

bool protected_output_name(std::string_view name) {
  name = trimmed(name);
  if (!name.empty() && name[0] == '+') name = trimmed(name.substr(1));
  const std::string base = upper(last_part(name));
  if (base.empty()) return false;
  if (ends_with(base, ".DEV") || ends_with(base, ".PDF.PAGES")) return true;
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

std::string refusal_text(Refusal refusal, std::string_view name, std::string_view outcome) {
  if (refusal == Refusal::None) return {};
  return std::string(name) + std::string(kRefusalTexts[static_cast<int>(refusal)]) + std::string(outcome);
}

std::string own_file_refusal(std::string_view name) {
  name = trimmed(name);
  if (!name.empty() && name[0] == '+') name = trimmed(name.substr(1));
  return refusal_text(Refusal::OwnFile, upper(last_part(name)), kNothingPrinted);
}

OpenedFile open_output_file(const std::string& folder, const std::string& name, Opening opening) {
  OpenedFile out;
  const std::string path = folder + "/" + name;
  // Without following a link, and without waiting for a pipe's reader.
  int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  flags |= opening == Opening::Append ? O_WRONLY | O_APPEND : O_RDWR;
  out.fd = ::open(path.c_str(), flags, 0666);
  if (out.fd < 0) {
    out.error = errno;
    struct stat st {};
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == EMLINK) {
      out.refusal = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? Refusal::Link : Refusal::NotPlain;
    }
    return out;
  }
  struct stat st {};
  out.refusal = ::fstat(out.fd, &st) == 0 ? judge(folder, name, st) : Refusal::NotPlain;
  if (out.refusal != Refusal::None) {
    ::close(out.fd);
    out.fd = -1;
    return out;
  }
  (void)::fcntl(out.fd, F_SETFL, ::fcntl(out.fd, F_GETFL) & ~O_NONBLOCK);
  return out;
}

Refusal replace_refusal(const std::string& folder, const std::string& name) {
  struct stat st {};
  if (::lstat((folder + "/" + name).c_str(), &st) != 0) return Refusal::None;  // not there: made new
  // A folder, pipe or device is no file a rename could overwrite: the rename fails, or replaces
  // the name alone.
  if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return Refusal::None;
  return judge(folder, name, st);
}

}  // namespace koba::print
