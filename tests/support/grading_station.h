// Test support: the registration station (a session of today, fee $15.00) with examiners at
// the session, candidates stored with the session's counters recounted, and the Update
// Candidate Status form run on one of them.
#pragma once
#include <initializer_list>
#include <string>

#include "elements/counts.h"
#include "grading/update_status.h"
#include "support/candidate_station.h"

namespace koba::grading {

class GradingStationTest : public candidates::RegistrationStationTest {
 protected:
  void SetUp() override {
    RegistrationStationTest::SetUp();
    p().gPrintEnabled = "N";
    examiner("K1AAA", "Extra", "ALPHA");
    examiner("W1GGG", "General", "GAMMA");
  }
  // An examiner at the session (and in the register).
  void examiner(const char* call, const char* cls, const char* last) {
    p().VEINFO().clear();
    p().VES.Call = call;
    p().VES.Class = cls;
    p().VES.LastName = last;
    ASSERT_TRUE(p().VEINFO().add());
    p().ATTVE().clear();
    p().ATT.Call = call;
    p().ATT.Class = cls;
    p().ATT.SesDate = p().gSesDate;
    p().ATT.SesLetter = p().gSesLetter;
    ASSERT_TRUE(p().ATTVE().add());
  }
  // A registered candidate of the session, not completed, fee paid, verified.
  store::CandidateRecord candidate(const char* last, const char* cls, std::initializer_list<const char*> elements,
                                   double fee = 15) {
    store::CandidateRecord c = history_record(last, "PAT", "", "", p().gSesDate, "A", elements);
    c.SesLetter = p().gSesLetter;
    c.Class = c.EffClass = cls;
    if (!(c.Class == "None")) c.Call = "KB1ZZZ";
    c.Completed = "N";
    c.FeePaid = fee;
    c.Attempt = 1;
    c.Address = "1 MAIN ST";
    c.City = "Dover";
    c.State = "DE";
    c.Zip = 19901;
    return c;
  }
  // Stores it and recounts the session, so that the counters start right; its record number.
  store::RecNo store_candidate(const store::CandidateRecord& c) {
    p().HAM = c;
    EXPECT_TRUE(p().VICTIMS().add());
    const store::RecNo r = p().VICTIMS().recno();
    EXPECT_EQ(elements::recount_session(p()), frame::StepEnd::Written);
    return r;
  }
  // The Update Candidate Status form on record r, the keys already scripted.
  frame::Ended grade(store::RecNo r) {
    EXPECT_TRUE(p().VICTIMS().get_recno(r));
    return UPDATESTAT(p(), frame::Action::Change);
  }
  store::CandidateRecord stored(store::RecNo r) {
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    EXPECT_TRUE(other.p.VICTIMS().get_recno(r));
    return other.p.HAM;
  }
  // The counters a recount of the stored candidates gives, as another station would make them.
  store::SessionRecord recounted() {
    store::SessionRecord s = stored_session();
    elements::zero_counters(s);
    for (const store::CandidateRecord& c : stored_candidates()) elements::count_candidate(s, c);
    return s;
  }
};

}  // namespace koba::grading
