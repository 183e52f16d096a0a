// Names and class names as every print-out and file writes them (FULLNAME), and the values a VE
// tags in a candidate's notes for the Form 610 (EXTRACTNOTE).
//
// FULLNAME gives the name of a person in the program's buffers, or of the examiner whose call
// sign is its argument, as first name, middle initial, last name and suffix joined by single
// blanks (JOHN Q SMITH JR), and a class's names (see Name).
//
// EXTRACTNOTE: a tag in capitals, then "=" and the value between double quotes (4C="SMITH
// JOHN"); blank when the tag, the "=" or either quote is missing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/program.h"
#include "store/records.h"

namespace koba::callsigns {

[[nodiscard]] std::string full_name(const store::CandidateRecord& c);
[[nodiscard]] std::string full_name(const store::ExaminerRecord& e);
// The name of a voided signature: VOID-VOID-VOID-V X VOID-VOID-VOID-VOID- VOID.
[[nodiscard]] std::string void_signature_name();
inline constexpr std::string_view kVoidSignature = "XVOIDX";
[[nodiscard]] std::string long_class_name(std::string_view cls);
[[nodiscard]] std::string last_first_name(const store::CandidateRecord& c);
[[nodiscard]] std::string class_code(std::string_view cls);
[[nodiscard]] std::string extract_note(std::string_view notes, std::string_view tag);

// What FULLNAME gives.
enum class Name : std::uint8_t {
  Candidate,           // the candidate in HAM
  HistoryRecord,       // the history record in VIC
  Examiner,            // the examiner in VES
  RegisteredExaminer,  // the examiner whose call sign is the argument, read from the register
                       // without disturbing VES: blank when not registered; a voided signature
                       // ("XVOIDX") gives VOID-... in every name part
  LongClass,           // the long name of the class in the argument (Technician for Tech)
  LastFirst,           // the candidate in HAM as LAST, FIRST in capitals
  ClassCode,           // the one-letter code of the class in the argument (T for Tech, blank for None)
};
[[nodiscard]] std::string FULLNAME(frame::Program& p, Name name, std::string_view argument = {});
[[nodiscard]] std::string EXTRACTNOTE(frame::Program& p, std::string_view tag);

}  // namespace koba::callsigns
