// Test support: a station at the main menu's start with a current session of today, for the
// candidate forms and lists; the history, the working files and the session record as another
// station reads them.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "candidates/registration.h"
#include "frame/working_files.h"
#include "support/folder_station.h"

namespace koba::candidates {

inline store::Long june_15_2026() { return platform::day_from_ymd(2026, 6, 15); }

class RegistrationStationTest : public app::FolderStationTest {
 protected:
  RegistrationStationTest() : FolderStationTest(june_15_2026()) {}
  void SetUp() override {
    FolderStationTest::SetUp();
    p().DEF.RequireAddress = "N";
    make_current(session_record());
  }
  static store::Long today() { return june_15_2026(); }
  static store::SessionRecord session_record(store::Long date = june_15_2026(), const char* letter = "A") {
    store::SessionRecord s;
    s.Date = date;
    s.Letter = letter;
    s.Fee = 15;
    s.Unmerged = 0;
    return s;
  }
  void make_current(const store::SessionRecord& s) {
    p().SES = s;
    ASSERT_TRUE(p().SESSION().add());
    p().gSesDate = s.Date;
    p().gSesLetter = s.Letter;
  }
  // A record as the history holds it, of the session (date, letter).
  static store::CandidateRecord history_record(const char* last, const char* first, const char* mi, const char* call,
                                               store::Long date, const char* letter = "A",
                                               std::initializer_list<const char*> elements = {}) {
    store::CandidateRecord c;
    c.LastName = last;
    c.FirstName = first;
    c.MI = mi;
    c.Call = call;
    c.SesDate = date;
    c.SesLetter = letter;
    c.Class = "None";
    c.EffClass = c.NewClass = "None";
    c.Completed = "Y";
    c.CsceState = c.Req610 = "N";
    c.Verified = "Y";
    std::size_t i = 0;
    for (const char* e : elements) c.Elements[i++] = e;
    return c;
  }
  void add_history(const store::CandidateRecord& c) {
    p().VIC = c;
    ASSERT_TRUE(p().VICTIMG().add());
  }
  // What another station reads.
  std::vector<store::CandidateRecord> stored_candidates() {
    frame::TestStation r(folder.path(), clock);
    r.open_all();
    std::vector<store::CandidateRecord> out;
    r.p.VICTIMS().set_physical();
    while (r.p.VICTIMS().next()) out.push_back(r.p.HAM);
    return out;
  }
  store::SessionRecord stored_session() {
    frame::TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = p().gSesDate;
    r.p.SES.Letter = p().gSesLetter;
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
  // A station of a swept run (started from the files alone) working on today's session, as this
  // one does.
  static void work_on_today(frame::TestStation& s) {
    s.p.gSesDate = today();
    s.p.gSesLetter = "A";
    ASSERT_TRUE(frame::read_current_session(s.p));
  }
  // Today's session record as station s reads it.
  static store::SessionRecord todays_session(frame::TestStation& s) {
    s.p.SES.Date = today();
    s.p.SES.Letter = "A";
    EXPECT_TRUE(s.p.SESSION().get(1));
    return s.p.SES;
  }
  // The eight element values joined by "|", without blanks.
  static std::string elements_of(const store::CandidateRecord& c) {
    std::string out;
    for (std::size_t i = 0; i < c.Elements.size(); ++i) {
      if (i > 0) out += "|";
      out += c.Elements[i].trimmed();
    }
    return out;
  }
  // Registers through the form on an empty buffer, the keys already scripted.
  frame::Ended register_candidate() {
    p().VICTIMS().clear();
    return REGVICTIM(p(), frame::Action::Add);
  }
};

}  // namespace koba::candidates
