// The electronic filing data for the coordinator: the lines of one session (its session line or
// lines, its block of candidate records) and the run that gathers the sessions of one file.
//
// The file, in order: the header line, an empty line, an error line for each session whose
// element counts do not add up (passed + failed differs from taking), the session lines of every
// session, then per session its block: an empty line, "Candidate records (N) follow", an empty
// line and the candidate records. The file is ASCII: every letter is folded to its base (MUÑOZ
// is MUNOZ, MÜLLER MULLER, STRAßE STRASSE; see platform/plain_letters.h), never dropped. Fields
// are separated by "|"; a "|" inside a value becomes a blank, and so does any control character.
// Lines end with CR LF, carry no trailing blanks and have at most 255 characters. Dates are mm/dd/yyyy with leading zeros (00/00/0000 for none).
//
// Only candidates with a new class take part. A candidate is filed when the class held equals
// the effective class, the identity is verified ("Y"), item 7B is empty and the three
// signatures and item 8 are "Y"; held when the classes differ, the identity is an exception
// ("*"), item 7B is given, or a signature or item 8 is not "Y". A candidate with a new class
// whose identity is not verified ("N") is neither: the counts of filed candidates (session line
// and block header) are the records actually written.
//
// A run gathers the session lines and the blocks of its sessions and writes the output file whole
// when it finishes, so that an earlier file of the same name is replaced only by a whole new one.
// When the output cannot be written, the old file stays, what was made is kept in scratch files
// of the run's own (SEDATA-XXXXXX.TMP and VIDATA-XXXXXX.TMP: two stations' runs never meet in one
// file), and the run says what went wrong and where it kept the lines.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/text_files.h"
#include "store/records.h"

namespace koba::exchange {

inline constexpr std::string_view kFilingFileKind = "Generated FCC Electronic filing format";
inline constexpr std::string_view kCountError = "** UGLY ERROR: PASSED + FAILED <>> TOTAL FOR NEXT SESSION**";
inline constexpr std::size_t kMaxFilingLine = 255;

// One session as the filing data takes it: its record with the counts rebuilt, its candidates
// in last-name order, and the one-letter code of its coordinator (blank when it has none).
struct FilingSession {
  store::SessionRecord session;
  std::vector<store::CandidateRecord> candidates;
  store::Flag coordinator;
};

// The street and post-office box of an address: in ASCII capitals, only blanks, letters and digits
// kept; "PO BOX ", "POBOX ", "POB " or "PO " at the start or after a blank starts the box
// number (at most 8 characters) and leaves the street empty.
struct SplitAddress {
  std::string street, box;
};
[[nodiscard]] SplitAddress split_address(std::string_view address);

enum class Filing : std::uint8_t { NotFiled, Filed, Held, Unverified };
[[nodiscard]] Filing filing_of(const store::CandidateRecord& c);

// The class letter of the filing data: empty for "None" or blank, N T P G A E for the classes,
// the first character of any other value.
[[nodiscard]] std::string class_letter(std::string_view cls);

// A candidate's record line (27 fields, starting with "|").
[[nodiscard]] std::string candidate_record(const store::CandidateRecord& c, const store::SessionRecord& s,
                                           std::string_view code);

// The lines of one session.
struct FilingBlock {
  bool counts_differ = false;             // the session gets the error line
  std::vector<std::string> session_lines;  // one, or several for a long hold list
  std::vector<std::string> block;          // the empty line, the block header, the empty line, the records
  long filed = 0, held = 0, unverified = 0;
};
[[nodiscard]] FilingBlock filing_block(const FilingSession& s);

// yymmddL.FCC for one session, yymmdd.FCC for a run over marked sessions.
[[nodiscard]] std::string filing_file_name(store::Long date, std::string_view letter = {});

class FilingRun {
 public:
  // A run writing the file `name` of `folder`; `header` is its first line.
  FilingRun(std::string folder, std::string name, std::string header);
  ~FilingRun();
  FilingRun(const FilingRun&) = delete;
  FilingRun& operator=(const FilingRun&) = delete;

  // Starts the run: from now on finish() writes the file.
  void start() { started_ = true; }
  [[nodiscard]] bool started() const { return started_; }
  // Adds a session's lines.
  void add(const FilingBlock& b);
  // Writes the output file whole. A run that was never started writes nothing (and succeeds).
  // False when the file could not be written (see error()).
  [[nodiscard]] bool finish();

  [[nodiscard]] const std::string& name() const { return name_; }
  // What went wrong, and where what was made is kept.
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] long sessions() const { return count_; }

 private:
  std::string folder_, name_, header_;
  TextLines errors_, sessions_, blocks_;
  std::string error_;
  long count_ = 0;
  bool started_ = false;
};

}  // namespace koba::exchange
