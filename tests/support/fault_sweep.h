// Test support: a step swept over the store's faults. The step runs in a child process over a
// copy of a prepared data folder, with the K-th write, sync, truncate or delete failing (a
// crash, or an I/O error), for K = 1, 2, ... until the step runs through; after every run the
// caller's judge looks at the folder as a fresh station finds it and says whether the step
// happened wholly, not at all, or neither (a broken state).
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "frame/startup.h"
#include "store/open_store.h"
#include "support/fault_vfs.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::testing {

enum class Outcome { Before, After, Broken };

struct FaultSweep {
  store::testing::Fault fault = store::testing::Fault::Crash;
  // Runs the step on a started station (files open, KOBA_INIT done) with its keys scripted.
  std::function<void(frame::TestStation&)> run;
  // Judges the folder after a run; `why` says what is wrong with a broken one.
  std::function<Outcome(const std::string& folder, std::string& why)> judge;
};

inline void copy_folder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), fs::path(to) / e.path().filename());
}

// For a judge: the first data file of the folder that a full check finds damaged, as "FILE:
// reason"; empty when every file is intact.
inline std::string damaged_file(const std::string& folder, platform::Clock& clock) {
  const auto store = store::open_store(folder, clock);
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<store::FileId>(i);
    if (const store::Err e = store->check_fully(id); e != store::Err::None) {
      return std::string(store::layout_of(id).file) + ": " + std::string(store::error_text(e));
    }
  }
  return "";
}

// Sweeps the step over the folder `before` (left as it was).
inline void sweep_faults(const std::string& before, platform::FakeClock& clock, const FaultSweep& sweep) {
  store::TestFolder work(false);
  bool completed = false;
  int afters = 0, befores = 0;
  for (long k = 1; k < 20000 && !completed; ++k) {
    copy_folder(before, work.path());
    const pid_t child = fork();
    if (child == 0) {
      int code = 3;
      {
        store::testing::FaultVfs fv;
        {
          frame::TestStation s(work.path(), clock, "kobasort", store::StoreOptions{fv.name()});
          s.open_all();
          frame::KOBA_INIT(s.p);
          fv.arm(k, sweep.fault);
          try {
            sweep.run(s);
            code = fv.armed() ? 2 : 0;  // 2: the step ended before its K-th call
          } catch (const frame::ProgramExit&) {
            code = 0;  // quit at the stop box after a failed write
          } catch (const std::exception& e) {
            std::fprintf(stderr, "K = %ld: %s\n", k, e.what());
            code = 5;
          }
          fv.disarm();
        }
      }
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "K = " << k;
    ASSERT_NE(WEXITSTATUS(status), 5) << "the step broke an invariant at K = " << k;
    completed = WEXITSTATUS(status) == 2;
    std::string why;
    const Outcome o = sweep.judge(work.path(), why);
    ASSERT_NE(o, Outcome::Broken) << "failing call " << k << ": " << why;
    (o == Outcome::After ? afters : befores)++;
  }
  EXPECT_TRUE(completed) << "the sweep never reached the end of the step";
  EXPECT_GT(afters, 0);
  EXPECT_GT(befores, 0);
}

}  // namespace koba::testing
