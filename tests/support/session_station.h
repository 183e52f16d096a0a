// Test support: a station on a fresh data folder with a current session (8 APR 1991, letter A,
// at SPRINGFIELD, IL, sponsored by RIVER CITY ARC, coordinator ANCHOR VEC with the flag Q, call
// district 01), the clock at 9:00 on the session's day, and helpers that add examiners to the
// register and candidates to the session.
#pragma once
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {

struct SessionStation : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  const store::Long session_day = platform::day_from_ymd(1991, 4, 8);
  TestStation station{folder.path(), clock};
  Program& p = station.p;

  SessionStation() {
    clock.set_day_time(session_day, platform::time_from_hms(9, 0));
    station.open_all();
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    store::SessionRecord& s = session.record;
    s.Date = session_day;
    s.Letter = "A";
    s.City = "SPRINGFIELD";
    s.State = "IL";
    s.Sponsor = "RIVER CITY ARC";
    s.Vec = "ANCHOR VEC";
    s.CallDistrict = "01";
    EXPECT_TRUE(session.file.add());
    // The stored record is the current session.
    p.SES = s;
    p.gSesDate = s.Date;
    p.gSesLetter = "A";
    p.VECLIST().clear();
    p.VEC.Name = "ANCHOR VEC";
    p.VEC.Flag = "Q";
    EXPECT_TRUE(p.VECLIST().add());
  }
  void examiner(const char* call, const char* first, const char* mi, const char* last, const char* suffix = "") {
    p.VEINFO().clear();
    p.VES.Call = call;
    p.VES.FirstName = first;
    p.VES.MI = mi;
    p.VES.LastName = last;
    p.VES.Suffix = suffix;
    ASSERT_TRUE(p.VEINFO().add());
  }
  // A candidate of the session in HAM, not yet added: named, verified, everything else blank.
  store::CandidateRecord& candidate(const char* last, const char* first, const char* mi = "", const char* suffix = "") {
    p.VICTIMS().clear();
    store::CandidateRecord& c = p.HAM;
    c.SesDate = p.gSesDate;
    c.SesLetter = "A";
    c.LastName = last;
    c.FirstName = first;
    c.MI = mi;
    c.Suffix = suffix;
    c.Verified = "Y";
    c.Class = "None";
    c.NewClass = "None";
    return c;
  }
  std::string file(const char* name) const { return folder.path() + "/" + name; }
};

}  // namespace koba::frame
