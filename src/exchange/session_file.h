// The session file yymmddL.KOB: one session (its record, code slots, examiners with their
// register data, candidates with their notes) as a text file that moves it to another
// installation. This module turns a session's contents into the file's lines and back; it knows
// no store.
//
// Lines, in order: the header line; the session line; one line per code slot; the number of
// examiners; per examiner a VE line and a notes line; the number of candidates; per candidate two
// lines and a notes line. A quoted field is the value padded to its width between double quotes;
// dates are mm/dd/yy (8), times hh:mm (5), ZIP codes five digits, telephone numbers
// (nnn)nnn-nnnn (13). Fields written back to back (flags, call groups, the elements) carry no
// separator; the others are separated by one blank.
//
// Two layouts, told apart by the header line. DO NOT CHANGE the header texts or the widths: files
// in both layouts are in the field. Columns are counted in characters.
// - The first layout ("... Exported session data file") has room for amounts of one digit
//   before the point ("$9.99", 5 characters); its notes lines carry the first 255 characters of
//   a note; its text is code page 437, as the programs that read it expect.
// - Layout 2 ("... Exported session data file, layout 2, UTF-8") gives every amount 8
//   characters, "$" and the amount right-aligned in 7 ("$  15.00"), so the fields after an
//   amount stand 3 columns further right; its notes lines carry the whole note; its text is
//   UTF-8. (Files of earlier versions say ", layout 2" alone; they are UTF-8 too.)
// A session is written in the first layout whenever it fits: every amount from $0.00 to $9.99,
// every character one that code page 437 has, no note longer than 255 characters; in layout 2
// only when not. Both are read: the first layout as code page 437 (or as UTF-8 when its bytes
// are UTF-8, as an editor may have saved it), layout 2 as UTF-8.
//
// Writing makes values harmless to the line structure: a double quote inside a quoted value
// becomes an apostrophe, and line breaks (any control character) in any value or note become
// blanks.
//
// Reading takes a file whole or not at all. It is refused, with the line and the field named,
// when its first line is not a session file's header, a count line is not a number, it ends
// before the code slots, examiners and candidates it announces or goes on after them, a line's
// fields are not where the layout puts them, or any value is one the forms would not take for its
// field (checked with the forms' own rules: dates, times, amounts of $0.00 to $999.99, ZIP codes,
// telephone numbers, call signs and call districts, classes, the flags' letters, code slots
// 0..16 at their speeds, attempts of 1 or more, element values a session's candidate may hold);
// also when an examiner has no call sign or is named twice, or the file holds more candidates
// than a session (999, elements/counts.h). Of more than 50 examiners the first 50 in call order
// are kept (a session record holds no more), as the notices tell. A birth date with a two-digit
// year that would lie after today is taken as 19yy.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace koba::exchange {

struct SessionExaminer {
  store::ExaminerRecord record;  // as the register has it (notes included)
  store::Str<8> session_class;   // the examiner's class at this session
};

struct SessionContents {
  store::SessionRecord session;  // date, letter, settings and code slots (counts are not carried)
  std::vector<SessionExaminer> examiners;         // in call order
  std::vector<store::CandidateRecord> candidates;  // in last-name order, notes included
};

inline constexpr std::string_view kSessionFileKind = "Exported session data file";
inline constexpr std::string_view kLayout2Mark = ", layout 2";
inline constexpr std::string_view kUtf8Mark = ", UTF-8";  // after the layout 2 mark
inline constexpr std::size_t kLayout1NoteLength = 255;
inline constexpr int kLayout1MoneyWidth = 5;
inline constexpr int kLayout2MoneyWidth = 8;
inline constexpr int kMaxSlots = 16;
inline constexpr int kMaxSessionExaminers = 50;

// yymmddL.KOB
[[nodiscard]] std::string session_file_name(store::Long date, std::string_view letter);

// The file's bytes (each line ending with CR LF), in the first layout when the session fits it,
// else in layout 2.
[[nodiscard]] std::string session_file_bytes(const SessionContents& c, std::string_view version,
                                             store::Long release_date);

struct ReadSessionFile {
  std::optional<SessionContents> contents;  // nothing: the file was refused, `refusal` says why
  std::string refusal;
  int layout = 0;                           // 1 or 2
  std::vector<std::string> notices;         // what was left out or kept within bounds
};

// Reads a session file's bytes, in the character set of its layout. `name` names the file in the
// refusal and notices; `today` bounds the birth dates.
[[nodiscard]] ReadSessionFile read_session_file(std::string_view bytes, std::string_view name, store::Long today);

// A date read from a file that cannot lie in the future: a two-digit year that would put it after
// today is taken as 19yy. 0 when the text is not a date.
[[nodiscard]] store::Long past_date(std::string_view text, store::Long today);

}  // namespace koba::exchange
