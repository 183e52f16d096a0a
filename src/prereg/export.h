// Candidates as CSV for a spreadsheet (`koba export-csv`): the candidates of one session (from
// the working files while they hold it, otherwise from the history, as the session file takes
// them), or every candidate of the history.
//
// The file starts with a header row and has one row per candidate, in the platform/csv.h form
// (UTF-8 with its byte-order mark, CR LF, fields quoted where they need it). The columns the
// pre-registration reads carry the names it understands first, so that a file written here can
// be read into another session: the elements column lists the elements still wanted. Dates are
// mm/dd/yyyy, amounts 15.00, telephones (302)555-0101, ZIP codes five digits.
//
// The file is written whole (exchange/text_files.h): an earlier file of the name is replaced
// only by a complete new one.
#pragma once
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::prereg {

struct CsvExport {
  bool ok = false;
  std::string error;  // not ok: why nothing was written
  std::string file;   // as written, relative to the data folder unless given with a folder
  long candidates = 0;
};

// The default names: yymmddL.CSV for a session, HISTORY.CSV for the history.
[[nodiscard]] std::string session_csv_name(const frame::SessionId& id);
inline constexpr const char* kHistoryCsv = "HISTORY.CSV";

[[nodiscard]] CsvExport export_session_csv(frame::Program& p, const frame::SessionId& id, const std::string& file,
                                           frame::StepOptions options = {});
[[nodiscard]] CsvExport export_history_csv(frame::Program& p, const std::string& file, frame::StepOptions options = {});

// The header row and a candidate's row (UTF-8 values).
[[nodiscard]] std::vector<std::string> csv_header();
[[nodiscard]] std::vector<std::string> csv_row(const store::CandidateRecord& c, store::Short slots);

}  // namespace koba::prereg
