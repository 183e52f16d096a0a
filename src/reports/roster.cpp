/*
 * Prints the candidate roster as a ruled landscape table, with a header and footer on each page
 * and the session's totals at the end. PRINTROSTER0 goes through run_report(), which refreshes
 * p.SES before PRINTROSTER takes the header and totals from it. Small functions build each part as
 * a Page or Band, and print::Document puts them on pages. They share the column tables below, so
 * bars, headings, cells and rules must be moved together.
 */
#include "reports/roster.h"

#include <array>

#include <fmt/format.h>

#include "callsigns/names.h"
#include "frame/printing.h"
#include "platform/dates.h"
#include "print/page.h"
#include "sessions/exam_site.h"
#include "reports/recount.h"
#include "reports/ruling.h"

namespace koba::reports {

using frame::Program;
using print::Align;
using print::Band;
using print::Page;

namespace {

// ---- the layout ----
constexpr int kPageLength = 35;  // lines after the header
// These are the outer entries of kBars.
constexpr int kFirst = 2, kLast = 127;
// The vertical lines of the table, and those of the totals below it.
constexpr std::array<int, 15> kBars = {2, 44, 49, 56, 65, 71, 77, 83, 89, 95, 101, 107, 113, 122, 127};
// A subset of kBars, so the totals' bars continue those of the table above.
constexpr std::array<int, 10> kTotalBars = {49, 65, 71, 77, 83, 89, 95, 101, 107, 113};
constexpr int kTotalsLast = 113;
// Cells start one column right of their bar (65, then 66) and are 5 wide. The totals start two
// right and are 3 wide, which centres them in the same cell.
constexpr std::array<int, 8> kElementColumns = {66, 72, 78, 84, 90, 96, 102, 108};
constexpr std::array<int, 8> kTotalColumns = {67, 73, 79, 85, 91, 97, 103, 109};
constexpr std::string_view kTitle = "CANDIDATE ROSTER";
// The bars are typed into the text and must fall on kBars: PAID fills columns 45 to 48, between
// the bars at 44 and 49.
constexpr std::string_view kHeads =
    "│             Applicant's Name            │PAID│ CALL │ CLASS  │ 1A  │ 1B  │ 1C  │  2  │ 3A  │ 3B  │ 4A  │ 4B  │ "
    "EARNED │CSCE│";
constexpr std::string_view kTotalRows[3] = {"│ Grand Totals  │", "│     Passed    │", "│     Failed    │"};

Band header(const Program& p, const store::SessionRecord& s) {
  Page page(6);
  page.text(1, 50, 0, kTitle).control(1, 69, 16, p.gCpi12.trimmed());
  page.text(2, 9, 0, " TEST SITE:").text(2, 22, 35, sessions::exam_site(s, 35));
  page.text(2, 90, 0, "VEC:").text(2, 95, 23, s.Vec.view());
  page.text(3, 10, 0, "SPONSOR  :").text(3, 22, 32, s.Sponsor.view()).text(3, 90, 0, "SESSION DATE:");
  page.text(3, 105, 11, platform::format_date_long(s.Date));
  // The two lists are the bars that meet the rule from above and from below; nothing stands above
  // the table here.
  page.text(4, kFirst, 0, rule(kFirst, kLast, {}, kBars));
  page.text(5, kFirst, 0, kHeads);
  page.text(6, kFirst, 0, rule(kFirst, kLast, kBars, kBars));
  return page.band();
}

Band footer(int page_number) {
  Page page(1);
  page.text(1, 118, 0, "PAGE").text(1, 123, 3, fmt::format("{}", page_number), Align::Right);
  Band band = page.band();
  band += Band::form_feed();
  return band;
}

// One row and the rule under it, so at most 17 candidates fit in the 35 lines of a page.
Page candidate_block(const store::CandidateRecord& c, int number) {
  Page page(2);
  for (int column : kBars) page.text(1, column, 1, kBar);
  page.text(1, 3, 3, fmt::format("{}", number), Align::Right).text(1, 6, 1, ")");
  page.text(1, 8, 36, callsigns::full_name(c));
  page.text(1, 45, 4, c.FeePaid > 0 ? "Yes" : "");
  page.text(1, 50, 6, c.Call.blank() ? "None" : c.Call.view());
  // "None" is shown for a missing call sign, but a class of "None" is left empty.
  page.text(1, 57, 8, c.Class == "None" ? "" : c.Class.view());
  for (int n = 1; n <= 8; ++n) page.text(1, kElementColumns[static_cast<std::size_t>(n - 1)], 5, ROSTER(c, n));
  page.text(1, 114, 8, c.NewClass.view());
  // Anything other than "N", a blank included, prints as "Yes".
  page.text(1, 123, 4, c.CsceState == "N" ? "No" : "Yes");
  page.text(2, kFirst, 0, rule(kFirst, kLast, kBars, kBars));
  return page;
}

Page totals(const store::SessionRecord& s) {
  Page page(7);
  page.text(1, kFirst, 0, rule(kFirst, kLast, kBars, kTotalBars));
  // In the order of kTotalRows, since one index picks both the label and the counts.
  const std::array<const std::array<store::Short, 8>*, 3> counts = {&s.ElTaking, &s.ElPassed, &s.ElFailed};
  for (int row = 0; row < 3; ++row) {
    const int line = 2 + 2 * row;
    for (int column : kTotalBars) page.text(line, column, 1, kBar);
    page.text(line, 49, 0, kTotalRows[row]);
    for (std::size_t e = 0; e < 8; ++e) page.text(line, kTotalColumns[e], 3, count_in((*counts[row])[e], 3));
    const bool last = row == 2;
    page.text(line + 1, 49, 0, rule(49, kTotalsLast, kTotalBars, last ? std::span<const int>{} : kTotalBars));
  }
  return page;
}

// The printer's set-up before the roster: initialisation, two blanks, landscape; no line feed.
Band printer_setup(const Program& p) {
  Band band = Band::control(std::string(p.gLpInit.trimmed()));
  if (!p.gLandscape.blank()) {
    band += Band::raw("  ", 0);
    band += Band::control(std::string(p.gLandscape.trimmed()));
  }
  // Returns to column 1, so the two blanks do not shift the first header line.
  band += Band::raw("\r", 0);
  return band;
}

// The shape is tested before parsing, so that other statuses are not taken for dates: slashes at
// positions 2 and 5, digits or blanks elsewhere. A day of 0 counts as no date, and `ymd` is set
// only on success.
bool credited_date(std::string_view status, platform::Ymd& ymd) {
  if (status.size() != 8 || status[2] != '/' || status[5] != '/') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (status[i] != ' ' && (status[i] < '0' || status[i] > '9')) return false;
  }
  const auto day = platform::parse_date(status);
  if (!day || *day == 0) return false;
  ymd = platform::ymd_from_day(*day);
  return true;
}

}  // namespace

// A date shrinks to month and day to fit the 5-column cell: March 7 gives "03/07". Any other
// status passes unchanged.
std::string roster_cell(std::string_view status) {
  platform::Ymd ymd;
  if (credited_date(status, ymd)) return fmt::format("{:02}/{:02}", ymd.month, ymd.day);
  return std::string(status);
}

std::string ROSTER(const store::CandidateRecord& c, int n) {
  if (n < 1 || n > 8) return {};
  return roster_cell(c.Elements[static_cast<std::size_t>(n - 1)].view());
}

void PRINTROSTER(Program& p) {
  frame::PrintJob job(p, p.gPrintPort.trimmed(), frame::job_title(p, "Roster"));
  print::Output& out = job.output();
  // This sheet holds 48 lines at the default offsets. Header, body and footer take at most 6 + 35
  // + 1 = 42, so a page does not run on to a second sheet.
  out.set_sheet({print::Sheet::Orientation::Landscape, 12, 6});
  // Written before the document starts, so the printer is set up ahead of the first header.
  out.write(printer_setup(p).pieces());
  {
    print::Document doc(
        out, kPageLength, [&](int) { return header(p, p.SES); }, footer);
    store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    // Starts from the lowest key, so next() goes through the candidates from the first. With none,
    // only the totals are printed.
    candidates.clear(store::Fill::Lowest);
    candidates.set(1);
    int number = 0;
    bool aborted = false;
    while (!aborted && candidates.next()) {
      doc.print(candidate_block(candidate.record, ++number));
      aborted = job.aborted();
    }
    // An aborted roster gets no totals, but the document is still closed before the job is
    // finished.
    if (!aborted) doc.print(totals(p.SES));
    doc.close();
  }
  (void)job.finish();
}

void PRINTROSTER0(Program& p) { run_report(p, "Printing Roster.  Please wait...", PRINTROSTER); }

}  // namespace koba::reports
