// Mail-merge files for the word processor: the examiners to invite to the next session
// (" Generate VE Invite List ": VECOMEPLEASE writes INVITEVE.TXT), and the thank-you lists of
// the current session (" Generate VE/Candidate Thank You List ": THANKYOUS writes THANKSVE.TXT
// for its examiners and VICLIST.TXT for its candidates), each record carrying the dates of the
// next session and of the answer deadline.
//
// Records follow one layout: fields separated by the FIELDSEP of the "REPORTS" printer control
// file and ended by its RECORDSEP, a carriage return alone (code 13) meaning "on a line of its
// own"; every value and separator loses its trailing blanks. A record whose field separator is
// not a carriage return is one line, however long. A value that holds a separator, a double
// quote or a line break is put in double quotes (a quote inside doubled), as mail-merge data
// sources read them, so that the merge fields never shift. With FIELDNAMES: Y in the control
// file, the file begins with a row of the fields' names, laid out as a record. Dates are long
// dates (June 5, 1995), a weekday name in front where the record asks for one; a date not set
// gives an empty field. Each file ends with a notice counting its records ("INVITEVE.TXT: 48
// records").
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/program.h"
#include "store/records.h"

namespace koba::examiners {

void VECOMEPLEASE(frame::Program& p);
// 1 when the session gLastExamDate/gLastExamLetter exists; otherwise "Invalid Session." and 0.
// The session buffer is left as it was.
int VALIDEXAM(frame::Program& p);
// The default answer dates: examiners a week, candidates three weeks before the next exam.
void SETRSVP(frame::Program& p);
// Who is invited: regulars are the examiners whose VES:Notify is "Y".
enum class Invite : std::uint8_t { RegularsAndLastExam, RegularsOnly, LastExamOnly, Everyone };
// The invitation file for a selection.
void INVITEVE(frame::Program& p, Invite selection);
void INVITEVE1(frame::Program& p);
void INVITEVE2(frame::Program& p);
void INVITEVE3(frame::Program& p);
void INVITEVE4(frame::Program& p);

void THANKYOUS(frame::Program& p);
void THANKSVE(frame::Program& p);
void THANKSVICTIM(frame::Program& p);

// The long date ("June 5, 1995"; empty for 0), and with its weekday ("Monday, June 5, 1995").
[[nodiscard]] std::string long_date(store::Long day);
[[nodiscard]] std::string weekday_and_date(store::Long day);
// What a candidate passed at the session, as a phrase ("13 WPM code, and the Novice and
// Technician written elements"; empty when nothing was passed), from the eight element values.
[[nodiscard]] std::string passed_phrase(const std::array<store::Str<8>, 8>& elements);

// The file names, in the data folder.
inline constexpr std::string_view kInviteFile = "INVITEVE.TXT";
inline constexpr std::string_view kExaminerThanksFile = "THANKSVE.TXT";
inline constexpr std::string_view kCandidateThanksFile = "VICLIST.TXT";

}  // namespace koba::examiners
