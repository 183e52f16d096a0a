// Names and class names as every print-out and file writes them (FULLNAME), and the values a VE
// tags in a candidate's notes for the Form 610 (EXTRACTNOTE).
//
// FULLNAME kinds: 0 the candidate (HAM), 1 the history record (VIC), 2 the examiner buffer (VES),
// 3 the examiner whose call sign is the argument, read from the register (a blank name when not
// registered; "XVOIDX", a voided signature, gives VOID-... in every name part), each as first
// name, middle initial, last name and suffix joined by single blanks (JOHN Q SMITH JR); 4 the
// long name of a class (Technician for Tech); 5 the candidate as LAST, FIRST in capitals; 6 the
// one-letter code of a class (T for Tech, blank for None).
//
// EXTRACTNOTE: a tag in capitals, then "=" and the value between double quotes (4C="SMITH
// JOHN"); blank when the tag, the "=" or either quote is missing.
#pragma once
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

// The procedures over the program's buffers. Kind 3 reads the register without disturbing the
// examiner buffer.
[[nodiscard]] std::string FULLNAME(frame::Program& p, int kind, std::string_view argument = {});
[[nodiscard]] std::string EXTRACTNOTE(frame::Program& p, std::string_view tag);

}  // namespace koba::callsigns
