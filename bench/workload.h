// The benchmarks' history: the same 100,000 candidates for every backend and every program
// benchmark, with names spread over the alphabet and distinct call signs.
#pragma once
#include <string>

#include <fmt/format.h>

#include "store/records.h"

namespace koba::bench {

inline constexpr int kRows = 100'000;

inline std::string name_of(int i) {
  static constexpr const char* kParts[] = {"AN", "BER", "CO", "DAL", "EN", "FOR", "GAR", "HOL",
                                           "IN", "JON", "KEL", "LEE", "MAR", "NOR", "OL", "PER"};
  unsigned x = static_cast<unsigned>(i) * 2654435761u;
  std::string n;
  for (int k = 0; k < 3; ++k, x >>= 4) n += kParts[x & 15];
  return n + std::to_string(i % 97);
}

inline std::string call_of(int i) {
  return fmt::format("K{}{}{}{}", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26), char('A' + (i / 676) % 26));
}

inline void fill_record(store::CandidateRecord& r, int i) {
  r = store::CandidateRecord{};
  r.SesDate = 70000 + i % 500;
  r.SesLetter = "A";
  r.LastName = name_of(i);
  r.FirstName = "FIRST";
  r.Address = "1 MAIN ST";
  r.City = "SPRINGFIELD";
  r.State = "MA";
  r.Zip = 1100 + i % 50;
  r.Call = call_of(i);
  r.Class = "Tech";
  r.Elements[3] = "Pass";
  r.Notes = "notes";
}

// A candidate of session `date` (letter A) as the merge and the exchange benchmarks write them:
// graded, verified and signed, with a new class, so that every file of the exchange carries
// them.
inline void fill_session_candidate(store::CandidateRecord& c, int i, store::Long date) {
  c = store::CandidateRecord{};
  c.SesDate = date;
  c.SesLetter = "A";
  c.Attempt = 1;
  c.LastName = fmt::format("NAME{:05d}", (i * 7919) % 100'000);
  c.FirstName = "FIRST";
  c.Address = fmt::format("{} MAIN ST", i);
  c.City = "DOVER";
  c.State = "DE";
  c.Zip = 19901;
  c.Call = fmt::format("K{}A{}", i % 10, char('A' + i % 26));
  c.Class = c.EffClass = "Tech";
  c.NewClass = "General";
  c.Completed = c.Verified = c.Item8 = c.VeSig1 = c.VeSig2 = c.VeSig3 = "Y";
  c.CsceState = c.Req610 = "Y";
  c.Item4C = c.Item4D = c.Item4E = c.Item4F = c.Item6 = c.FccReview = "N";  // as the registration sets them
  c.FeePaid = 15.0;
  c.Elements[5] = "Pass";
  c.Notes = "notes of the candidate";
}

}  // namespace koba::bench
