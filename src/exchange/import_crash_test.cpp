// Crash safety of the import: IMPORTSESS run in a child process over a copy of the same data
// folder, with the K-th write, sync, truncate or delete of the store failing (the process ended
// there, or an I/O error returned), for K = 1, 2, ... until the import runs through. After every
// run a fresh station finds every file intact and the session either wholly imported (its
// record, its candidates in the history, its examiners in the register) or not at all.
#include <fstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "exchange/session_transfer.h"
#include "exchange/text_files.h"
#include "frame/startup.h"
#include "support/fault_sweep.h"
#include "support/fault_vfs.h"
#include "support/sample_session.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::exchange {
namespace {

using frame::TestStation;
using store::testing::Fault;
using koba::testing::Outcome;

constexpr long kEarlierHistory = 3;

// The data folder each run starts from: W3ABC registered (two sessions attended), three
// candidates of another session in the history, and the sample session's file IN.KOB, whose
// examiners are W3ABC and the new K3DEF.
void make_before_state(const std::string& folder, platform::FakeClock& clock) {
  ASSERT_TRUE(app::create_data_folder(folder, app::supplied_folder()).ok);
  TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  s.p.VES.Call = "W3ABC";
  s.p.VES.Attended = 2;
  ASSERT_TRUE(s.p.VEINFO().add());
  for (long i = 0; i < kEarlierHistory; ++i) {
    s.p.VIC = testing::sample_candidate("EARLIER", "ONE", "");
    s.p.VIC.SesDate = platform::day_from_ymd(1995, 3, 1);
    ASSERT_TRUE(s.p.VICTIMG().add());
  }
  ASSERT_EQ(t.commit(), store::Err::None);
  SessionContents c = testing::sample_session();
  SessionExaminer k3def;
  k3def.record.Call = "K3DEF";
  k3def.session_class = "General";
  c.examiners.insert(c.examiners.begin(), k3def);
  std::ofstream(folder + "/IN.KOB", std::ios::binary) << session_file_bytes(c, "2.0", 0);
}

// What a fresh station finds: the session wholly imported, not at all, or neither.
Outcome imported(TestStation& s, std::string& why) {
  s.p.SES.Date = testing::kSampleDate;
  s.p.SES.Letter = "A";
  const bool session = s.p.SESSION().get(1);
  const long history = s.p.VICTIMG().count();
  s.p.VES.Call = "W3ABC";
  const bool w3abc = s.p.VEINFO().get(1);
  const long attended = w3abc ? s.p.VES.Attended : -1;
  s.p.VES.Call = "K3DEF";
  const bool k3def = s.p.VEINFO().get(1);
  if (!session && history == kEarlierHistory && attended == 2 && !k3def) return Outcome::Before;
  if (session && s.p.SES.CandCount == 3 && s.p.SES.VeCount == 2 && history == kEarlierHistory + 3 && attended == 3 &&
      k3def) {
    return Outcome::After;
  }
  why = "session " + std::to_string(session) + ", history " + std::to_string(history) + ", W3ABC attended " +
        std::to_string(attended) + ", K3DEF " + std::to_string(k3def);
  return Outcome::Broken;
}

void sweep(Fault fault) {
  platform::FakeClock clock;
  clock.set_day_time(platform::day_from_ymd(1995, 4, 20), platform::time_from_hms(9, 0));
  store::TestFolder before(false);
  make_before_state(before.path(), clock);
  koba::testing::FaultSweep step;
  step.fault = fault;
  step.run = [](TestStation& s) { IMPORTSESS(s.p, "IN"); };
  step.judge = koba::testing::judge_on_station(clock, imported);
  koba::testing::sweep_faults(before.path(), clock, step);
}

TEST(ImportCrashSafety, InterruptedAtEveryIoCall) { sweep(Fault::Crash); }
TEST(ImportCrashSafety, FailingAtEveryIoCall) { sweep(Fault::IoError); }

}  // namespace
}  // namespace koba::exchange
