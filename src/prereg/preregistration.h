// Pre-registration: the candidates a team took before the session, in a spreadsheet or with a
// web form, registered for the current session from its CSV file in one run (the menu item
// " Pre-Registration File " and `koba register FILE`), and the other way round, a session's
// candidates or the history's written as CSV (prereg/export.h).
//
// The header line names the columns (prereg/columns.h). Each row then goes through the rules a
// candidate typed at the registration form goes through, in the form's order:
// - the call sign by the U.S. call sign rule; a returning candidate filled from the history by
//   call sign, or else by name, with the credits they bring (candidates/history_fill.h). By
//   name, a history record with another call sign than the row's is not used (the form would
//   ask; the row's call sign is kept and the report says so); a row without a call sign takes the
//   history's. What the row gives then goes over what the history filled (a new address);
// - city, state and ZIP code through the places' fill-ins as the fields are left one after the
//   other (places/locations.h): a value the row gives is kept, a missing one filled from an
//   unambiguous place; a place given in full that is not known yet is added;
// - the elements wanted ("2, 3A", or the class sought: "Technician", "General", "Extra" for
//   the written elements that class needs), against the license held: an element the licence
//   covers is a reason to refuse the row (the row contradicts itself), one the candidate holds a
//   credit for keeps the credit; a code element in a session with code slots is placed in the
//   first open slot at its speed with room, or the row is refused;
// - the registration's own rules (a call sign needs a licence class; the address when the
//   configuration requires it), the FRN and the e-mail address, every value read as the form's
//   field reads it (dates of birth also as yyyy-mm-dd) and fitting its field;
// - the fee check: a fee-bearing candidate without a fee paid is stored, and the report says
//   the fee is still due (the form would ask for it; at the door the form asks again).
// A row that breaks a rule is refused, with every reason. The rows that pass are stored in one
// step, each as the registration form stores a new candidate, with the session counters (and
// the new places with them): all of them, or none when a file error stops the step. A candidate
// already in the session (the same name and call sign) is skipped, so that a file read again
// adds nobody twice.
//
// The report (report_lines) goes on the screen and into a file beside the input
// (NAME-report.txt): the refused rows with their reasons, the rows skipped as present, the rows
// added with what the team should know of them, and the counts.
#pragma once
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::prereg {

enum class RowOutcome : std::uint8_t { Added, Present, Refused };

struct RowReport {
  int line = 0;      // where the row starts in the file (the header is line 1)
  std::string name;  // LAST FIRST, as stored
  RowOutcome outcome = RowOutcome::Refused;
  std::vector<std::string> reasons;  // refused: every reason
  std::vector<std::string> notes;    // added: what the run found or did that the team should know
};

struct Report {
  bool ok = false;
  std::string error;  // not ok: why the file could not be used; nothing was stored
  std::string input;  // the file as given
  frame::SessionId session;
  std::vector<std::string> unused_columns;
  std::vector<RowReport> rows;
  int added = 0, present = 0, refused = 0;
  std::string report_file;   // where the report was written
  std::string report_error;  // why it could not be (the run itself is done)
};

struct RunOptions {
  // The team's own column names; empty: CSVNAMES.TXT of the data folder when there is one.
  std::string names_file;
  frame::StepOptions step = {.working_files = frame::WorkingFiles::Checked};
};

// The names file looked for in the data folder.
inline constexpr const char* kNamesFile = "CSVNAMES.TXT";

// Registers the candidates of the CSV file `path` (relative to the data folder unless it starts
// with "/") for the current session (gSesDate, gSesLetter, its record in SES), and writes the
// report beside it.
[[nodiscard]] Report register_file(frame::Program& p, const std::string& path, const RunOptions& options = {});

// The report, line by line (record text, as the screen shows it).
[[nodiscard]] std::vector<std::string> report_lines(const Report& run);

// The report's name beside the input: prereg.csv gives prereg-report.txt.
[[nodiscard]] std::string report_path(const std::string& input);

// " Pre-Registration File ": asks for the file's name, registers it for the station's current
// session and shows the report (PgUp, PgDn scroll it). A file that cannot be used is told, and
// the cursor is back on the name.
void PREREGFILE(frame::Program& p);

}  // namespace koba::prereg
