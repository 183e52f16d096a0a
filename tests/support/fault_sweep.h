// Test support: a step swept over the store's faults. The step runs in a child process over a
// copy of a prepared data folder, with the K-th write, sync, truncate or delete failing (a
// crash, or an I/O error), for K = 1, 2, ... until the step runs through; after every run the
// caller's judge looks at the folder as a fresh station finds it and says whether the step
// happened wholly, not at all, or neither (a broken state).
//
// Judges are made of the helpers below: damaged_file() (every file intact), judge_on_station()
// (a judge of what a fresh station reads), counters_unlike_recount() (a session's counters as
// its working files give them), and sweep_whole_step(), which judges a step record for record
// against the folder before it and after a run without a fault.
//
// The sweeps' suites are named ...CrashSafety: the build gives them the ctest label "sweep".
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elements/counts.h"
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

// Runs the step once in a child process over a fresh copy of `before` in `work`, the k-th counted
// call failing with `fault` (k = 0: none fails). The child's exit code: 0 when the step ended
// (through, or at the stop box after a failed write), 2 when it ended before its k-th call, 4
// when a run that no fault reached left scripted keys unread, 5 when it broke an invariant.
inline int run_in_child(const std::string& before, const std::string& work, platform::FakeClock& clock,
                        const FaultSweep& sweep, long k) {
  copy_folder(before, work);
  const pid_t child = fork();
  if (child == 0) {
    int code = 3;
    {
      store::testing::FaultVfs fv;
      {
        frame::TestStation s(work, clock, "kobasort", store::StoreOptions{fv.name()});
        s.open_all();
        frame::KOBA_INIT(s.p);
        if (k > 0) fv.arm(k, sweep.fault);
        try {
          sweep.run(s);
          code = fv.armed() ? 2 : 0;
          // A run that no fault reached is the whole step: it reads every key it scripted.
          if (const std::string left = s.term.leftover(); (k == 0 || code == 2) && !left.empty()) {
            std::fprintf(stderr, "K = %ld: %s\n", k, left.c_str());
            code = 4;
          }
        } catch (const frame::ProgramExit&) {
          code = 0;  // quit at the stop box after a failed write
        } catch (const std::exception& e) {
          std::fprintf(stderr, "K = %ld: %s\n", k, e.what());
          code = 5;
        }
        s.term.clear_script();  // a run cut short by its fault leaves keys unread, as it may
        fv.disarm();
      }
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sweeps the step over the folder `before` (left as it was).
inline void sweep_faults(const std::string& before, platform::FakeClock& clock, const FaultSweep& sweep) {
  store::TestFolder work(false);
  bool completed = false;
  int afters = 0, befores = 0;
  for (long k = 1; k < 20000 && !completed; ++k) {
    const int code = run_in_child(before, work.path(), clock, sweep, k);
    ASSERT_LT(code, 128) << "the step was stopped by signal " << code - 128 << " at K = " << k;
    ASSERT_NE(code, 5) << "the step broke an invariant at K = " << k;
    ASSERT_NE(code, 4) << "the whole step (K = " << k << ") left scripted keys unread";
    completed = code == 2;
    std::string why;
    const Outcome o = sweep.judge(work.path(), why);
    ASSERT_TRUE(o != Outcome::Broken) << "failing call " << k << ": " << why;
    (o == Outcome::After ? afters : befores)++;
  }
  EXPECT_TRUE(completed) << "the sweep never reached the end of the step";
  EXPECT_GT(afters, 0);
  EXPECT_GT(befores, 0);
}

// A judge that finds every data file intact first, then asks `look` on a fresh station.
using StationJudge = std::function<Outcome(frame::TestStation&, std::string& why)>;
inline std::function<Outcome(const std::string&, std::string&)> judge_on_station(platform::FakeClock& clock,
                                                                                  StationJudge look) {
  return [&clock, look = std::move(look)](const std::string& folder, std::string& why) {
    why = damaged_file(folder, clock);
    if (!why.empty()) return Outcome::Broken;
    frame::TestStation s(folder, clock);
    s.open_all();
    return look(s, why);
  };
}

// ---- judging by the records ----

// Every record of the nine data files by record number, as a fresh station reads them.
struct FolderImage {
  std::array<std::map<store::RecNo, std::vector<unsigned char>>, store::kFileCount> files;
};

inline FolderImage image_of(const std::string& folder, platform::FakeClock& clock) {
  FolderImage image;
  frame::TestStation s(folder, clock);
  s.open_all();
  for (int i = 0; i < store::kFileCount; ++i) {
    store::RecordFile& f = s.p.store.file(static_cast<store::FileId>(i));
    const auto* bytes = static_cast<const unsigned char*>(f.buffer());
    f.set_physical();
    while (f.next()) image.files[static_cast<std::size_t>(i)][f.recno()].assign(bytes, bytes + f.layout().struct_size);
  }
  return image;
}

// The fields in which two records of a layout differ, by name.
inline std::string differing_fields(const store::Layout& layout, const void* a, const void* b) {
  std::string names;
  for (const store::FieldDesc& field : layout.fields) {
    store::Layout one = layout;
    one.fields = {field};
    if (!store::same_record(one, a, b)) names += std::string(names.empty() ? "" : ", ") + field.name;
  }
  return names;
}

// Where image `b` differs from `a` first ("SESSION record 2: CandCount, ElTaking"); empty when
// every record is the same.
inline std::string first_difference(const FolderImage& a, const FolderImage& b) {
  for (int i = 0; i < store::kFileCount; ++i) {
    const store::Layout& layout = store::layout_of(static_cast<store::FileId>(i));
    const auto& in_a = a.files[static_cast<std::size_t>(i)];
    const auto& in_b = b.files[static_cast<std::size_t>(i)];
    const std::string file = layout.file;
    for (const auto& [r, record] : in_a) {
      const auto other = in_b.find(r);
      if (other == in_b.end()) return file + " record " + std::to_string(r) + " is missing";
      if (!store::same_record(layout, record.data(), other->second.data())) {
        const std::string fields = differing_fields(layout, record.data(), other->second.data());
        return file + " record " + std::to_string(r) + ": " + fields;
      }
    }
    for (const auto& [r, record] : in_b) {
      if (in_a.find(r) == in_a.end()) return file + " record " + std::to_string(r) + " is new";
    }
  }
  return "";
}

// For a judge: the counters of the session record `s` that a recount of the working files (its
// candidates and examiners) makes otherwise, by name; empty when they agree.
inline std::string counters_unlike_recount(frame::Program& p, const store::SessionRecord& s) {
  store::SessionRecord recounted = s;
  elements::zero_counters(recounted);
  store::RecordFile& candidates = p.VICTIMS();
  candidates.set_physical();
  while (candidates.next()) {
    if (p.HAM.SesDate == s.Date && p.HAM.SesLetter == s.Letter) elements::count_candidate(recounted, p.HAM);
  }
  store::RecordFile& examiners = p.ATTVE();
  examiners.set_physical();
  while (examiners.next()) {
    if (p.ATT.SesDate == s.Date && p.ATT.SesLetter == s.Letter) ++recounted.VeCount;
  }
  return differing_fields(store::layout_of(store::FileId::Session), &s, &recounted);
}

using StationRun = std::function<void(frame::TestStation&)>;

// Sweeps a step that leaves every data file either as it was or as a run without a fault leaves
// it, record for record. That run is made first; `check_after` looks at what it left (what the
// step should have done) on a fresh station. A step whose first part stands on its own (a slot
// claimed before the candidate is saved, as an operator leaving the form with Esc would leave it)
// names runs that end there in `partial`: what they leave counts as the step not done.
inline void sweep_whole_step(const std::string& before, platform::FakeClock& clock, store::testing::Fault fault,
                             const StationRun& run, const StationRun& check_after,
                             const std::vector<StationRun>& partial = {}) {
  store::TestFolder done(false);
  auto image_after = [&](const StationRun& r) {
    EXPECT_EQ(run_in_child(before, done.path(), clock, {fault, r, {}}, 0), 0)
        << "a run without a fault (4: scripted keys left unread, 5: a broken invariant)";
    EXPECT_EQ(damaged_file(done.path(), clock), "");
    return image_of(done.path(), clock);
  };
  std::vector<FolderImage> not_done{image_of(before, clock)};
  for (const StationRun& r : partial) not_done.push_back(image_after(r));
  const FolderImage is = image_after(run);
  {
    frame::TestStation s(done.path(), clock);
    s.open_all();
    check_after(s);
  }
  ASSERT_NE(first_difference(not_done[0], is), "") << "the step changed nothing";
  FaultSweep sweep{fault, run, {}};
  sweep.judge = [&](const std::string& folder, std::string& why) {
    why = damaged_file(folder, clock);
    if (!why.empty()) return Outcome::Broken;
    const FolderImage found = image_of(folder, clock);
    const std::string from_after = first_difference(is, found);
    if (from_after.empty()) return Outcome::After;
    for (const FolderImage& state : not_done) {
      if (first_difference(state, found).empty()) return Outcome::Before;
    }
    why = "neither before (" + first_difference(not_done[0], found) + ") nor after (" + from_after + ")";
    return Outcome::Broken;
  };
  sweep_faults(before, clock, sweep);
}

}  // namespace koba::testing
