/*
 * Builds the void candidate for the test prints in memory, taking just the date and letter from
 * the session given.
 */
#include "certificates/placeholder.h"

#include "callsigns/names.h"
#include "platform/dates.h"

namespace koba::certificates {

// Whole copies are added until the width is reached, then the surplus is cut: width 7 builds
// "VOID-VOID-" and returns "VOID-VO". Width 0 gives an empty text.
std::string void_text(std::size_t width) {
  std::string out;
  while (out.size() < width) out += "VOID-";
  return out.substr(0, width);
}

store::CandidateRecord placeholder_candidate(const store::SessionRecord& session) {
  store::CandidateRecord c;
  c.SesDate = session.Date;
  c.SesLetter = session.Letter;
  c.Attempt = 1;
  // The widths come from the fields themselves, so the text still fills them if the record's
  // layout changes.
  c.FirstName = void_text(c.FirstName.size());
  c.LastName = void_text(c.LastName.size());
  c.MI = "X";
  c.Suffix = void_text(c.Suffix.size());
  c.Address = void_text(c.Address.size());
  c.City = void_text(c.City.size());
  c.State = "XX";
  c.Zip = 99999;
  c.BirthDate = platform::day_from_ymd(1999, 4, 8);
  c.Call = callsigns::kVoidSignature;
  c.Class = "VOIDVOID";
  c.EffClass = "None";
  c.NewClass = "None";
  c.CsceState = "Y";
  c.Verified = "Y";
  c.Completed = "Y";
  c.Req610 = "Y";
  for (store::Call* ve : {&c.CsceVE1, &c.CsceVE2, &c.CsceVE3, &c.VE610_1, &c.VE610_2, &c.VE610_3}) {
    *ve = callsigns::kVoidSignature;
  }
  c.Item4C = c.Item4D = c.Item4E = c.Item4F = c.Item6 = "Y";
  c.Item7B = platform::day_from_ymd(1999, 4, 8);
  c.Item8 = "N";
  c.VeSig1 = c.VeSig2 = c.VeSig3 = "N";
  c.FccReview = "Y";
  c.VecInitials = "XXX";
  // Each 58-character text is eleven copies of "VOID-" followed by "VOI".
  c.Notes = "4C=\"" + void_text(58) + "\" 7A=\"" + void_text(58) + "\"";
  return c;
}

}  // namespace koba::certificates
