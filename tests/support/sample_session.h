// Test support: a small session as the exchange files carry it. 04/08/95 A at Dover, DE, with
// one code slot, one examiner (W3ABC) and three candidates in last-name order:
// - DOE, JANE: a first license (Tech), a P.O. box, no birth date, no call sign yet;
// - JONES, ROBERT Q: Tech to General at 12 HIPPO ST, born 05/12/1945, item 4C with a note;
// - SMITH, JOHN Q JR: brought credit (Tech, effective General), so a hold, new class Advanced.
// The sponsor holds double quotes and Smith's notes a line break, which the session file must
// make harmless.
#pragma once
#include "exchange/session_file.h"
#include "platform/dates.h"

namespace koba::exchange::testing {

inline const store::Long kSampleDate = platform::day_from_ymd(1995, 4, 8);

inline store::CandidateRecord sample_candidate(const char* last, const char* first, const char* mi) {
  store::CandidateRecord c;
  c.SesDate = kSampleDate;
  c.SesLetter = "A";
  c.Attempt = 1;
  c.LastName = last;
  c.FirstName = first;
  c.MI = mi;
  c.City = "Dover";
  c.State = "DE";
  c.Zip = 19901;
  c.CsceState = "P";
  c.Verified = "Y";
  c.Completed = "Y";
  c.Req610 = "P";
  c.FeePaid = 15.0;
  c.CsceVE1 = c.VE610_1 = "W3ABC";
  c.CsceVE2 = c.VE610_2 = "K3DEF";
  c.CsceVE3 = c.VE610_3 = "N3GHI";
  c.Item4C = c.Item4D = c.Item4E = c.Item4F = c.Item6 = "N";
  c.Item8 = c.VeSig1 = c.VeSig2 = c.VeSig3 = "Y";
  c.FccReview = "N";
  c.VecInitials = "VET";
  return c;
}

inline SessionContents sample_session() {
  SessionContents c;
  store::SessionRecord& s = c.session;
  s.Date = kSampleDate;
  s.Letter = "A";
  s.City = "Dover";
  s.State = "DE";
  s.Sponsor = "Dover \"Hams\" ARC";
  s.Vec = "ARRL VEC";
  s.CallDistrict = "03";
  s.Liaison = "W3ABC";
  s.HistoryDeleted = "N";
  s.Fee = 15.0;
  s.Retained = 7.5;
  s.Slots = 1;
  for (auto& status : s.SlotStatus) status = "C";
  s.SlotTime[0] = platform::time_from_hms(9, 30);
  s.SlotStatus[0] = "O";
  s.SlotWpm[0] = 5;
  s.SlotMax[0] = 10;
  s.CsceVE1 = s.VE610_1 = "W3ABC";
  s.CsceVE2 = s.VE610_2 = "K3DEF";
  s.VE610_3 = "N3GHI";
  s.VecReceipt = platform::day_from_ymd(1995, 4, 15);

  SessionExaminer e;
  e.record.Call = "W3ABC";
  e.record.FirstName = "JOHN";
  e.record.MI = "Q";
  e.record.LastName = "ADAMS";
  e.record.Address = "1 ELM ST";
  e.record.City = "DOVER";
  e.record.State = "DE";
  e.record.Zip = 19901;
  e.record.HomePhone = 3025551234;
  e.record.Class = "Extra";
  e.record.VeTill = platform::day_from_ymd(1996, 12, 31);
  e.record.Notes = "key holder";
  e.session_class = "Extra";
  c.examiners.push_back(e);

  store::CandidateRecord doe = sample_candidate("DOE", "JANE", "");
  doe.Address = "P.O. Box 12";
  doe.Class = doe.EffClass = "None";
  doe.NewClass = "Tech";
  doe.Elements[3] = doe.Elements[4] = "Pass";
  c.candidates.push_back(doe);

  store::CandidateRecord jones = sample_candidate("JONES", "ROBERT", "Q");
  jones.Address = "12 HIPPO ST";
  jones.Zip = 19904;
  jones.NightPhone = 3025550000;
  jones.BirthDate = platform::day_from_ymd(1945, 5, 12);
  jones.Call = "N3XYZ";
  jones.Class = jones.EffClass = "Tech";
  jones.NewClass = "General";
  jones.Item4C = "Y";
  jones.Elements[1] = jones.Elements[5] = "Pass";
  jones.Notes = "4C=\"Jones, Bob\"";
  c.candidates.push_back(jones);

  store::CandidateRecord smith = sample_candidate("SMITH", "JOHN", "Q");
  smith.Suffix = "JR";
  smith.Address = "RR 2 Box 40";
  smith.BirthDate = platform::day_from_ymd(1960, 1, 2);
  smith.Call = "KA3ABC";
  smith.Class = "Tech";
  smith.EffClass = "General";
  smith.NewClass = "Advanced";
  smith.CsceState = smith.Req610 = "Y";
  smith.Elements[6] = "Pass";
  smith.Notes = "Brought CSCE\r\nfrom 03/01/95";
  c.candidates.push_back(smith);
  return c;
}

}  // namespace koba::exchange::testing
