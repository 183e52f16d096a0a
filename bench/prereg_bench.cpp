// Pre-registration: a CSV file of 500 candidates read into a session beside a history of --rows
// records (one in ten a returning candidate found by call sign, one in ten by name, the rest
// new), next to the same 500 candidates stored through the registration form's own save
// (candidates::add_new_candidate), in pairs taking turns: once one step per candidate as the form
// stores them, and once all in one step, which leaves the file's reading and the rows' checks as
// the difference. Each run starts from the same working files: what a run added is taken away
// again before the next, outside the measure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "candidates/registration.h"
#include "frame/write.h"
#include "history_folder.h"
#include "measure.h"
#include "platform/dates.h"
#include "prereg/preregistration.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kFileRows = 500;
const store::Long kToday = platform::day_from_ymd(2026, 6, 15);
const store::Long kSessionDay = kToday + 7;  // pre-registered a week ahead

// The file's rows: returning candidates by the call sign or the name of history record j, and
// new ones.
std::string csv_file(int history) {
  std::string out = "Timestamp,Last Name,First Name,MI,Call Sign,License Class,Address,City,State,Zip Code,Phone,"
                    "Date of Birth,FRN,Email,Exam,Fee Paid\r\n";
  for (int i = 0; i < kFileRows; ++i) {
    const int j = (i * 7919) % history;
    std::string last, call, cls;
    if (i % 10 == 0) {
      last = name_of(j), call = call_of(j), cls = "Technician";
    } else if (i % 10 == 1) {
      last = name_of(j);
    } else {
      last = fmt::format("NEWCOMER{:04d}", i);
    }
    out += fmt::format("2026/06/01 10:{:02d}:00,{},First,Q,{},{},\"{} Main St, Apt 4\",Springfield,MA,01100,"
                       "(413) 555-{:04d},07/04/1970,{:010d},cand{}@example.org,{},Yes\r\n",
                       i % 60, last, call, cls, i, i, 1000000 + i, i, i % 10 == 0 ? "General" : "Technician");
  }
  return out;
}

// The history, the place the file's candidates live at, and the session a week ahead.
void fill(const std::string& folder, int rows) {
  platform::FakeClock clock;
  clock.set_day_time(kToday, platform::time_from_hms(9, 0));
  fill_history_folder(folder, rows, clock, [](frame::Program& p) {
    p.LOC = {"Springfield", "MA", 1100};
    if (!p.LOCATION().add()) std::abort();
    p.SES = store::SessionRecord{};
    p.SES.Date = kSessionDay;
    p.SES.Letter = "A";
    p.SES.Fee = 15;
    if (!p.SESSION().add()) std::abort();
  });
  std::ofstream(folder + "/prereg.csv", std::ios::binary) << csv_file(rows);
}

struct Station : frame::TestStation {
  store::SessionRecord session;
  Station(const std::string& folder, platform::FakeClock& clock) : TestStation(folder, clock) {
    open_all();
    p.gSesDate = kSessionDay;
    p.gSesLetter = "A";
    p.SES.Date = kSessionDay;
    p.SES.Letter = "A";
    if (!p.SESSION().get(1)) std::abort();
    session = p.SES;
  }
  // The working files and the session record as before a run.
  void reset() {
    if (!p.VICTIMS().erase_all()) std::abort();
    p.SES = session;
    if (!p.SESSION().get(1)) std::abort();
    p.SES = session;
    if (!p.SESSION().put()) std::abort();
  }
  std::vector<store::CandidateRecord> stored() {
    std::vector<store::CandidateRecord> out;
    p.VICTIMS().set_physical();
    while (p.VICTIMS().next()) out.push_back(p.HAM);
    return out;
  }
};

void store_each(frame::Program& p, const std::vector<store::CandidateRecord>& rows) {
  for (const store::CandidateRecord& c : rows) {
    const frame::StepEnd end = frame::write_step(p, [&] {
      p.HAM = c;
      return candidates::add_new_candidate(p);
    }, {.working_files = frame::WorkingFiles::Checked, .stop_box = false});
    if (end != frame::StepEnd::Written) std::abort();
  }
}

void store_all(frame::Program& p, const std::vector<store::CandidateRecord>& rows) {
  const frame::StepEnd end = frame::write_step(p, [&] {
    frame::Step last = frame::written();
    for (const store::CandidateRecord& c : rows) {
      p.HAM = c;
      last = candidates::add_new_candidate(p);
      if (last.end != frame::StepEnd::Written) return last;
    }
    return last;
  }, {.working_files = frame::WorkingFiles::Checked, .stop_box = false});
  if (end != frame::StepEnd::Written) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string cached = cached_folder("prereg", 1, size.rows, [&](const std::string& f) { fill(f, size.rows); });
  Scratch scratch("prereg-bench");
  copy_folder(cached, scratch.path());
  platform::FakeClock clock;
  clock.set_day_time(kToday, platform::time_from_hms(9, 0));
  Station s(scratch.path(), clock);

  // The candidates as the file gives them, for the form's save: what a first run stores.
  const prereg::Report first = prereg::register_file(s.p, "prereg.csv");
  if (!first.ok || first.added != kFileRows) {
    std::fprintf(stderr, "the file did not register: %s (%d added)\n", first.error.c_str(), first.added);
    return 1;
  }
  const std::vector<store::CandidateRecord> rows = s.stored();
  s.reset();
  auto registered = [&] {
    const Cost c = measure([&] {
      const prereg::Report r = prereg::register_file(s.p, "prereg.csv");
      if (!r.ok || r.added != kFileRows) std::abort();
    });
    s.reset();
    return c;
  };
  Pairs each, together;
  register_pairs("500 rows of a file, beside the form's save of each", size.pairs, each, registered, [&] {
    const Cost c = measure([&] { store_each(s.p, rows); });
    s.reset();
    return c;
  });
  register_pairs("500 rows of a file, beside the form's saves in one step", size.pairs, together, registered, [&] {
    const Cost c = measure([&] { store_all(s.p, rows); });
    s.reset();
    return c;
  });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Figures table("prereg_bench", size);
  for (Time t : {Time::Wall, Time::Cpu}) {
    table.ratio("a file of 500 candidates, the form's save a step each", each, t, 1.3);
    table.ratio("a file of 500 candidates, the form's saves in one step", together, t, 0);
  }
  table.alone("a file of 500 candidates read, checked and stored", each.koba, Time::Wall, 500);
  table.note("plain: the same candidates stored through candidates::add_new_candidate, as the registration form stores them");
  table.print();
  benchmark::Shutdown();
  return 0;
}
