#include "store/journals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace koba::store {

namespace {

// What ends a journal's record of its super-journal, and what starts every journal.
constexpr std::array<unsigned char, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr const char* kJournalSuffix = "-journal";
// The bytes a station locks while it writes a file, and all of them while it rolls one back.
constexpr off_t kLockBytes = 0x40000000;
constexpr off_t kLockLength = 512;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool read_file(const std::string& path, std::string* bytes) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return false;
  bytes->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(buf, static_cast<std::size_t>(n));
  }
}

// Writes `bytes` as `path`, wholly or not at all: a new file synced, then renamed over it.
bool replace_file(const std::string& folder, const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string scratch = path + ".TMP";
  bool ok = false;
  {
    const Fd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.ok()) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ok = at == bytes.size() && ::fsync(fd.get()) == 0;
  }
  if (ok) ok = ::rename(scratch.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(scratch.c_str());
    return false;
  }
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.ok() && ::fsync(dir.get()) == 0;
}

std::uint32_t big_endian(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

void append_big_endian(std::string* b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The sum SQLite keeps beside the name, over the name's bytes as the machine's char.
std::uint32_t name_sum(const std::string& name) {
  std::uint32_t sum = 0;
  for (char c : name) sum += static_cast<std::uint32_t>(static_cast<int>(c));
  return sum;
}

bool ends_with_magic(const std::string& b, std::size_t at) {
  return std::memcmp(b.data() + at, kJournalMagic.data(), kJournalMagic.size()) == 0;
}

// A journal, with the super-journal its record names (empty: none). Only its start and its end
// are read: a journal of a step under way may be large.
struct Journal {
  std::string path;         // the journal in this folder
  std::size_t size = 0;
  bool hot = false;         // it would be rolled back: its first byte is not zero
  std::string super;        // the super-journal its record names
  std::size_t name_at = 0;  // where that name starts
};

// The longest super-journal name looked for.
constexpr std::size_t kLongestName = 4096;

bool read_at(int fd, std::size_t at, std::size_t n, std::string* out) {
  out->assign(n, '\0');
  return ::pread(fd, out->data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

bool read_journal(const std::string& path, Journal* j) {
  j->path = path;
  j->super.clear();
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st{};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return false;
  j->size = static_cast<std::size_t>(st.st_size);
  std::string head, tail;
  j->hot = j->size > 0 && read_at(fd.get(), 0, 1, &head) && head[0] != '\0';
  if (j->size < 28 || !read_at(fd.get(), 0, 8, &head) || !ends_with_magic(head, 0)) return true;  // not hot
  const std::size_t n = std::min(j->size, kLongestName + 20);
  if (!read_at(fd.get(), j->size - n, n, &tail) || !ends_with_magic(tail, n - 8)) return true;
  const std::size_t len = big_endian(tail, n - 16);
  if (len == 0 || len + 20 > n) return true;
  const std::string name = tail.substr(n - 16 - len, len);
  if (name_sum(name) != big_endian(tail, n - 12)) return true;
  j->name_at = j->size - 16 - len;
  j->super = name;
  return true;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}
std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_directory(const std::string& a, const struct stat& b) {
  struct stat sa{};
  return ::stat(a.c_str(), &sa) == 0 && sa.st_dev == b.st_dev && sa.st_ino == b.st_ino;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The journal as it was with its record naming `super` instead (empty: it cannot be read).
std::string repointed(const Journal& j, const std::string& super) {
  std::string b;
  if (!read_file(j.path, &b) || b.size() != j.size) return {};
  b.resize(j.name_at);
  b += super;
  append_big_endian(&b, static_cast<std::uint32_t>(super.size()));
  append_big_endian(&b, name_sum(super));
  b.append(reinterpret_cast<const char*>(kJournalMagic.data()), kJournalMagic.size());
  return b;
}

// Takes every lock byte of the file the journal belongs to, as a station rolling it back does,
// so that no station writes or rolls it back meanwhile. Not taken: the file is in use.
bool lock_for_repair(const std::string& journal, std::vector<Fd>* locks) {
  const std::string file = journal.substr(0, journal.size() - std::strlen(kJournalSuffix));
  Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return errno == ENOENT;  // a journal without its file: nothing rolls it back
  struct flock l{};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kLockBytes;
  l.l_len = kLockLength;
  if (::fcntl(fd.get(), F_SETLK, &l) != 0) return false;
  locks->push_back(std::move(fd));
  return true;
}

// Why: what could not be done here.
JournalRepair refused(const std::string& old_folder, const char* why) {
  JournalRepair r;
  r.error = Err::MovedMidStep;
  r.old_folder = old_folder;
  r.message = "This folder was at " + old_folder + " when a step that writes several files was cut off; " + why +
              ". Put the folder back at " + old_folder +
              " and start Koba there once (it undoes the step), or restore the last backup.";
  return r;
}

mode_t mode_of(const std::string& path, mode_t otherwise) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : otherwise;
}

// The names of the folder's entries.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

JournalRepair repoint_moved_journals(const std::string& folder) {
  JournalRepair result;
  char full[PATH_MAX];
  struct stat here{};
  if (::realpath(folder.c_str(), full) == nullptr || ::stat(full, &here) != 0) return result;
  const std::string where = full;

  // The hot journals that name a super-journal in another folder, by that super-journal.
  std::map<std::string, std::vector<Journal>> elsewhere;
  for (const std::string& name : entries(where)) {
    if (!ends_with(name, kJournalSuffix)) continue;
    Journal j;
    if (!read_journal(where + "/" + name, &j) || j.super.empty()) continue;
    if (same_directory(directory_of(j.super), here)) continue;
    elsewhere[j.super].push_back(std::move(j));
  }

  for (auto& [super, journals] : elsewhere) {
    const std::string old_folder = directory_of(super);
    const std::string local = where + "/" + base_of(super);
    // The super-journal is removed once the step has committed: found neither here nor at the
    // old path, the step is whole and its journals are stale (SQLite drops them as they are).
    std::string listed;
    if (exists(local)) {
      if (!read_file(local, &listed)) return refused(old_folder, "its super-journal here cannot be read");
    } else if (exists(super)) {
      if (!read_file(super, &listed)) return refused(old_folder, "its super-journal there cannot be read");
    } else {
      continue;
    }
    std::vector<Fd> locks;
    for (const Journal& j : journals) {
      if (!lock_for_repair(j.path, &locks)) return refused(old_folder, "another station holds its files");
    }
    // The super-journal lists the step's journals by full path: here, under their own names.
    std::string list;
    std::size_t at = 0;
    while (at < listed.size()) {
      std::size_t end = listed.find('\0', at);
      if (end == std::string::npos) end = listed.size();
      if (end > at) {
        list += where + "/" + base_of(listed.substr(at, end - at));
        list.push_back('\0');
      }
      at = end + 1;
    }
    if (list.empty()) return refused(old_folder, "its super-journal lists no journal");
    const mode_t mode = mode_of(local, mode_of(super, mode_of(journals.front().path, 0600)));
    if (!replace_file(where, local, list, mode)) return refused(old_folder, "its super-journal cannot be written here");
    // Each journal renamed over whole: one cut off here is found and repointed at the next
    // start-up, since none is rolled back before all name this folder.
    for (const Journal& j : journals) {
      const std::string bytes = repointed(j, local);
      if (bytes.empty() || !replace_file(where, j.path, bytes, mode_of(j.path, 0600))) {
        return refused(old_folder, "its journals cannot be written here");
      }
      ++result.repointed;
    }
    result.old_folder = old_folder;
  }
  return result;
}

int remove_leftover_journals(const std::string& folder, const std::string& control_file) {
  const std::vector<std::string> names = entries(folder);
  const std::string control_journal = control_file + kJournalSuffix;
  const std::string super_prefix = control_file + "-mj";
  std::vector<std::string> leftovers, supers, named;
  for (const std::string& name : names) {
    if (name == control_journal) continue;  // this station's own, kept open
    if (ends_with(name, kJournalSuffix)) {
      Journal j;
      if (!read_journal(folder + "/" + name, &j)) continue;
      if (!j.hot) {
        leftovers.push_back(name);
      } else if (!j.super.empty()) {
        named.push_back(base_of(j.super));
      }
    } else if (name.rfind(super_prefix, 0) == 0) {
      (ends_with(name, ".TMP") ? leftovers : supers).push_back(name);
    } else if (ends_with(name, std::string(kJournalSuffix) + ".TMP")) {
      leftovers.push_back(name);
    }
  }
  for (const std::string& s : supers) {
    if (std::find(named.begin(), named.end(), s) == named.end()) leftovers.push_back(s);
  }
  int removed = 0;
  for (const std::string& name : leftovers) removed += ::unlink((folder + "/" + name).c_str()) == 0 ? 1 : 0;
  return removed;
}

}  // namespace koba::store
