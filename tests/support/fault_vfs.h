// Test support: an SQLite VFS over the default one that counts the calls that change files
// (write, sync, truncate, delete) and fails one of them on request, by ending the process there
// (a crash) or by returning an I/O error. Everything else passes straight through.
//
// A store uses it when opened with StoreOptions::vfs = name(). Crash sweeps arm the K-th call
// for K = 1, 2, ... in a child process until the step under test runs through; attached data
// files and the journals and temporary files SQLite makes go through the same VFS.
//
// Only tests link this; the program never registers it.
#pragma once
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <string>

namespace koba::store::testing {

enum class Fault : std::uint8_t {
  Crash,    // the process ends at once (_exit(0)), as if the machine stopped there
  IoError,  // the call fails with an SQLite I/O error; the process goes on
};

// The calls that are counted and may fail.
enum class IoCall : std::uint8_t { Write, Sync, Truncate, Delete };
inline constexpr int kIoCallKinds = 4;

class FaultVfs {
 public:
  // Registers the VFS under `name` (not as the default). Names must be unique per process.
  explicit FaultVfs(std::string name = "koba-fault");
  // Unregisters it; no connection may use it any longer.
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }

  // Makes the k-th counted call from now (k >= 1) fail with `fault`; only calls of kind `only`
  // count towards k when it is given. arm(0, ...) disarms.
  void arm(long k, Fault fault);
  void arm(long k, Fault fault, IoCall only);
  void disarm() { countdown_ = 0; }
  // True while a fault is armed and has not happened yet.
  [[nodiscard]] bool armed() const { return countdown_ > 0; }
  // True once an armed I/O error was returned (a crash never comes back).
  [[nodiscard]] bool fired() const { return fired_; }

  // Counted calls since construction or reset_counts(), all kinds or one.
  [[nodiscard]] long calls() const;
  [[nodiscard]] long calls(IoCall kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  void reset_counts() { counts_ = {}; }

  // --- used by the VFS callbacks ---
  // Counts a call; true when it is the one to fail with an I/O error (a crash ends here).
  bool hit(IoCall kind);
  [[nodiscard]] sqlite3_vfs* real() const { return real_; }

 private:
  std::string name_;
  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  long countdown_ = 0;  // the counted call that brings it to 0 fails
  bool any_kind_ = true;
  IoCall only_ = IoCall::Write;
  Fault fault_ = Fault::Crash;
  bool fired_ = false;
  std::array<long, kIoCallKinds> counts_{};
};

}  // namespace koba::store::testing
