/*
 * Lays out and prints a two-page report from the current session record, p.SES, and the examiners
 * who attended. Page 1 is composed whole on a grid of numbered lines and columns, its totals and
 * fee amounts worked out on the way. Page 2 is a document with a header and a footer, between
 * which one line is printed per attendance record. Both pages go through the output of one print
 * job, and each sets its sheet before it opens its document, so the first document is closed
 * before the second begins. The fixed table texts contain their own vertical lines, which must
 * agree with the column arrays beside them.
 */
#include "reports/session_report.h"

#include <array>
#include <numeric>
#include <span>

#include <fmt/format.h>

#include "callsigns/names.h"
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

// Length of the double rules that divide both pages.
constexpr int kWidth = 80;
// Passed to rule() for the side on which no table row lies, which gives the corners at the top and
// bottom of a table.
constexpr std::span<const int> kNone{};

// ---- page 1 ----
constexpr std::array<int, 11> kElementBars = {3, 13, 20, 27, 34, 41, 48, 55, 62, 69, 78};
// Each three-wide count starts 3 columns after its bar: the bar at 13 gives 16, the one at 62
// gives 65. The row's total stands apart, at 72.
constexpr std::array<int, 8> kElementCounts = {16, 23, 30, 37, 44, 51, 58, 65};
// Printed from column 3, so its bars fall on kElementBars: nine characters after the bar at 3
// comes the one at 13.
constexpr std::string_view kElementHead =
    "│         │ 1(A) │ 1(B) │ 1(C) │  2   │ 3(A) │ 3(B) │ 4(A) │ 4(B) │ Total  │";
constexpr std::array<int, 8> kClassBars = {4, 14, 25, 36, 46, 57, 67, 77};
// In the order in which first_page lists the earned classes, Novice to Extra. The seventh cell,
// the total, is placed separately at column 71.
constexpr std::array<int, 6> kClassCounts = {8, 19, 30, 40, 50, 61};
constexpr std::string_view kClassHeads[3] = {
    "│ Novice  │Technician│Technician│ General │ Advanced │ Extra   │         │",
    "│ Earned  │(codeless)│   Plus   │ Earned  │  Earned  │ Earned  │  Total  │",
    "│         │  Earned  │  Earned  │         │          │         │         │",
};
constexpr std::array<int, 3> kServedBars = {5, 64, 73};
// Each text brings the bars at columns 5 and 64; the one at 73 comes from bars().
constexpr std::string_view kServedRows[2] = {
    "│ Candidates who did not upgrade at this session           │",
    "│ Total candidates served by this session                  │",
};
constexpr std::string_view kFeeSummary =
    "══════════════════════════════ TEST FEE SUMMARY ════════════════════════════════";
constexpr std::array<int, 3> kFeeBars = {5, 48, 76};       // the first two rows
// The middle bar moves from 48 to 65 here, so the rule between the two shapes needs both arrays.
constexpr std::array<int, 3> kForwardBars = {5, 65, 76};   // the last
constexpr std::string_view kCollectedRow[3] = {
    "│ Total candidates served at this test     │",
    "│ session minus those who took only     -> │",
    "│ elements 1(A) and/or 2                   │",
};
constexpr std::string_view kRetainedRow[3] = {
    "│ Amount of expense reimbursement          │",
    "│ retained by the VE team               -> │",
    "│ (per person)                             │",
};
constexpr std::string_view kForwardedFirst = "│ Amount of test fee forwarded to the                       │";
constexpr std::string_view kForwardedLast = "│ If negative, show amount in parenthesis                   │";

// Draws the lines of one table row. Row texts written afterwards from the first bar's column carry
// the same characters in the same places, so the overlap does no harm.
void bars(Page& page, int line, std::span<const int> columns) {
  for (int c : columns) page.text(line, c, 1, kBar);
}

// A row of a fee table: count x per person = product, on the line of its arrow.
void fee_figures(Page& page, int line, int count, const std::string& per_person, const std::string& product) {
  // All of it fits between the bars at 48 and 76: count in 50 to 53, amount per person in 58 to
  // 63, product in 67 to 74. With empty amounts the "x" and "=" are still printed.
  page.text(line, 50, 4, count_in(count, 4)).text(line, 56, 1, "x");
  page.text(line, 58, 6, per_person).text(line, 65, 1, "=").text(line, 67, 8, product);
}

// Both forms are nine columns wide: a negative amount gives two of them to its parentheses and
// leaves seven for the figure. For example, -125 becomes "($125.00)".
std::string forwarded(double amount) {
  if (amount < 0) return "(" + money_in(-amount, 7) + ")";
  return money_in(amount, 9);
}

Page first_page(const Program& p, const store::SessionRecord& s) {
  Page page(51);
  page.control(1, 1, 0, p.gCpi10.trimmed()).text(1, 1, 1, " ").control(1, 2, 0, p.gPortrait.trimmed());
  page.text(3, 25, 32, s.Vec.trimmed(), Align::Centre);
  page.text(4, 31, 0, "TEST SESSION REPORT").text(4, 59, 0, repeat("─", 22));
  page.text(6, 1, 0, repeat("═", kWidth));
  page.text(8, 3, 0, "TEST SITE:").text(8, 15, 0, sessions::exam_site(s));
  page.text(9, 3, 0, "SPONSOR  :").text(9, 15, 32, s.Sponsor.view()).text(9, 53, 0, "SESSION DATE:");
  page.text(9, 68, 11, platform::format_date_long(s.Date));
  page.text(11, 1, 0, repeat("═", kWidth));

  // Elements passed, failed and taken.
  page.text(13, 3, 0, rule(3, 78, kNone, kElementBars));
  page.text(14, 3, 0, kElementHead);
  struct ElementRow {
    int line;
    std::string_view label;
    const std::array<store::Short, 8>& counts;
  };
  // Each row holds a reference to an array of s, so nothing is copied. The last row prints
  // ElTaking as stored, not the sum of the two above it, so the rows need not add up.
  const ElementRow rows[] = {
      {16, "│ Passed  │", s.ElPassed}, {18, "│ Failed  │", s.ElFailed}, {20, "│ Total   │", s.ElTaking}};
  for (const ElementRow& r : rows) {
    page.text(r.line - 1, 3, 0, rule(3, 78, kElementBars, kElementBars));
    bars(page, r.line, kElementBars);
    page.text(r.line, 3, 0, r.label);
    long sum = 0;
    for (std::size_t e = 0; e < 8; ++e) {
      // A count above 999 does not fit three columns and shows as asterisks; the row's sum has
      // four.
      page.text(r.line, kElementCounts[e], 3, count_in(r.counts[e], 3));
      sum += r.counts[e];
    }
    page.text(r.line, 72, 4, count_in(sum, 4));
  }
  page.text(21, 3, 0, rule(3, 78, kElementBars, kNone));

  // New classes earned.
  const std::array<long, 6> earned = {s.NewNovice, s.NewTech, s.NewTechPlus, s.NewGeneral, s.NewAdvanced, s.NewExtra};
  // The 0L makes the sum run in long, the type of the array's elements.
  const long upgraded = std::accumulate(earned.begin(), earned.end(), 0L);
  page.text(24, 4, 0, rule(4, 77, kNone, kClassBars));
  for (int i = 0; i < 3; ++i) page.text(25 + i, 4, 0, kClassHeads[i]);
  page.text(28, 4, 0, rule(4, 77, kClassBars, kClassBars));
  bars(page, 29, kClassBars);
  for (std::size_t i = 0; i < earned.size(); ++i) page.text(29, kClassCounts[i], 3, count_in(earned[i], 3));
  page.text(29, 71, 4, count_in(upgraded, 4));
  page.text(30, 4, 0, rule(4, 77, kClassBars, kNone));

  // Candidates served.
  page.text(32, 5, 0, rule(5, 73, kNone, kServedBars));
  // Those who did not upgrade are what is left: with 20 served and 12 new classes, 8. This relies
  // on a candidate being counted under one new class at most.
  const long served[2] = {s.CandCount - upgraded, s.CandCount};
  for (int i = 0; i < 2; ++i) {
    const int line = 33 + 2 * i;
    bars(page, line, kServedBars);
    page.text(line, 5, 0, kServedRows[i]).text(line, 68, 4, count_in(served[i], 4));
    page.text(line + 1, 5, 0, rule(5, 73, kServedBars, i == 0 ? std::span<const int>(kServedBars) : kNone));
  }

  // The fees: collected, retained by the team, forwarded to the coordinator.
  page.text(38, 1, 0, kFeeSummary);
  // Candidates without a fee are taken off first: 20 served, 15 of them free, leaves 5 paying, and
  // at a fee of 6.00 that collects 30.00.
  const int paying = s.CandCount - s.NoFeeCount;
  const double collected = paying * s.Fee;
  // A retained amount of zero leaves the team's figures and the forwarded amount blank, instead of
  // printing zeros.
  const bool retained = s.Retained != 0;
  // Counted over all candidates served, not just the paying ones, so it can exceed what was
  // collected: 2.00 for each of 20 is 40.00, against 30.00 collected from 5, and the forwarded
  // amount is then -10.00, shown in parentheses.
  const double kept = s.Retained * s.CandCount;
  page.text(39, 5, 0, rule(5, 76, kNone, kFeeBars));
  for (int i = 0; i < 3; ++i) {
    bars(page, 40 + i, kFeeBars);
    page.text(40 + i, 5, 0, kCollectedRow[i]);
    bars(page, 44 + i, kFeeBars);
    page.text(44 + i, 5, 0, kRetainedRow[i]);
    bars(page, 48 + i, kForwardBars);
  }
  fee_figures(page, 41, paying, money_in(s.Fee, 6), money_in(collected, 8));
  page.text(43, 5, 0, rule(5, 76, kFeeBars, kFeeBars));
  fee_figures(page, 45, s.CandCount, retained ? money_in(s.Retained, 6) : "", retained ? money_in(kept, 8) : "");
  // The row above divides at 48 and the one below at 65, so this rule has a junction upwards at
  // the first and downwards at the second.
  page.text(47, 5, 0, rule(5, 76, kFeeBars, kForwardBars));
  page.text(48, 5, 0, kForwardedFirst);
  page.text(49, 7, 32, s.Vec.view()).text(49, 39, 0, "->");
  page.text(49, 67, 9, retained ? forwarded(collected - kept) : "");
  page.text(50, 5, 0, kForwardedLast);
  page.text(51, 5, 0, rule(5, 76, kForwardBars, kNone));
  return page;
}

// ---- page 2 ----
constexpr std::string_view kCertifyFirst =
    " Those VEs that have retained a portion of the test fees from this examination are";
// The header places these one by one by index, so a line added here prints only once it is given a
// place there.
constexpr std::string_view kCertifyLines[] = {
    "required(per Section 97.527{d}) to make the following SIGNED certification to the FCC:",
    "I certify that any reimbursements retained in the test session(s) I participated in as a VE",
    "during this year were neccessarily and prudently incurred.",
    "1.__________________________________    3. __________________________________",
    "2.__________________________________    4. __________________________________",
};
constexpr std::string_view kEvaluation[3] = {
    "Session Evaluation:   PLEASE NOTE ANY IRREGULARITIES OR PROBLEMS EXPERIENCED",
    "WITH THE MATERIALS OR THE CONDUCT OF THE SESSION.  QUALIFIED SUGGESTIONS FOR",
    "IMPROVEMENTS ARE ALWAYS WELCOME.",
};

// The certification and the head of the VE list.
Band second_page_header(Program& p, const store::SessionRecord& s) {
  Page block(16);
  block.control(1, 1, 0, p.gCpi10.trimmed());
  block.text(3, 25, 32, s.Vec.trimmed(), Align::Centre);
  block.text(4, 29, 0, "ADMINISTERING VEs RECORD");
  block.text(5, 1, 0, repeat("═", kWidth));
  block.control(6, 1, 0, p.gCpi12.trimmed()).text(6, 1, 0, kCertifyFirst);
  block.text(7, 1, 0, kCertifyLines[0]);
  block.text(9, 2, 0, kCertifyLines[1]);
  block.text(10, 2, 0, kCertifyLines[2]).control(10, 61, 0, p.gCpi10.trimmed());
  block.text(12, 2, 0, kCertifyLines[3]);
  block.text(14, 2, 0, kCertifyLines[4]);
  block.text(16, 1, 0, repeat("═", kWidth));
  // A second grid whose lines count from 1 again; appended to the first block's 16 lines, it makes
  // a header of 21.
  Page head(5);
  std::string liaison;
  // The field is both the key for the name and the text printed after it. A blank one skips the
  // lookup, so no lone comma is printed.
  if (!s.Liaison.blank()) {
    liaison = callsigns::FULLNAME(p, callsigns::Name::RegisteredExaminer, s.Liaison.trimmed()) + ", " +
              std::string(s.Liaison.trimmed());
  }
  head.text(1, 3, 0, "VE Team liaison :").text(1, 21, 0, liaison);
  head.text(3, 3, 0, "VEs that have participated in this session:");
  // The headings stand over the columns of examiner_line, such as 7 for the first name, 27 for the
  // last, 58 for the call and 71 for the class; move them together.
  head.text(5, 7, 0, "First           MI  Last                           Call         Class");
  Band band = block.band();
  band += head.band();
  return band;
}

Band second_page_footer() {
  Page page(21);
  const std::string half = repeat("─", 35);
  page.text(1, 1, 0, repeat("═", kWidth));
  page.text(2, 3, 0, "Feel free to list those NON-VEs who have participated in the session:");
  // Two blanks of 35 with 5 spaces between make 75, as wide as the evaluation lines below.
  for (int line : {4, 6, 8}) page.text(line, 3, 0, half + "     " + half);
  page.text(10, 1, 0, repeat("═", kWidth));
  for (int i = 0; i < 3; ++i) page.text(11 + i, 3, 0, kEvaluation[i]);
  for (int line : {14, 16, 18, 20}) page.text(line, 3, 0, repeat("─", 75));
  Band band = page.band();
  // The form feed is part of the footer, so page 2 is ejected along with it; page 1 has no footer
  // and prints its own.
  band += Band::form_feed();
  return band;
}

// One examiner of the session, as the register knows them (blank when not registered).
Page examiner_line(int number, const store::AttendRecord& a, const store::ExaminerRecord& e) {
  Page page(1);
  // The call printed further on comes from the attendance record, not from the register, so an
  // examiner who is not registered still shows a number and a call.
  page.text(1, 2, 2, fmt::format("{}", number), Align::Right).text(1, 4, 1, ".");
  page.text(1, 7, 16, e.FirstName.view()).text(1, 24, 1, e.MI.view()).text(1, 27, 20, e.LastName.view());
  page.text(1, 48, 4, e.Suffix.view()).text(1, 58, 6, a.Call.view()).text(1, 71, 8, e.Class.view());
  return page;
}

}  // namespace

void PRINTESTSUM1(Program& p, frame::PrintJob& job) {
  print::Output& out = job.output();
  out.set_sheet({});
  print::Document doc(out);
  doc.print(first_page(p, p.SES));
  doc.print(Band::form_feed());
  doc.close();
}

void PRINTESTSUM2(Program& p, frame::PrintJob& job) {
  print::Output& out = job.output();
  // Set before the document is opened, and in place of page 1's default sheet, since the
  // certification needs 12 characters an inch to fit.
  out.set_sheet({print::Sheet::Orientation::Portrait, 12, 6});
  {
    print::Document doc(out, 0, second_page_header(p, p.SES), second_page_footer());
    store::OwnRecord<store::AttendRecord> attend(p.store, store::FileId::AttVe);
    store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
    store::RecordFile& attending = attend.file;
    // Starting from the lowest key makes next() deliver the file from its first record. No session
    // is compared, so each record of the file is listed.
    attending.clear(store::Fill::Lowest);
    attending.set(1);
    int number = 0;
    bool aborted = false;
    while (!aborted && attending.next()) {
      // Emptied before each lookup, so the call is the only thing set when the register is
      // searched.
      examiner.record = store::ExaminerRecord{};
      examiner.record.Call = attend.record.Call;
      // Not registered: a blank name, never the last one's.
      if (!examiner.file.get(1)) examiner.record = store::ExaminerRecord{};
      doc.print(examiner_line(++number, attend.record, examiner.record));
      // Asked after the line is printed, so the examiner in hand is always complete on paper
      // before the list stops.
      aborted = job.aborted();
    }
    // Printed only when the list ran to its end; after Ctrl-Esc the document is closed directly.
    // With no attendance records it is the only thing printed between header and footer.
    if (!aborted) doc.print(Band(std::vector<std::string>{}));
    doc.close();
  }
}

void print_test_session_report(Program& p) {
  // One job serves both pages, so the port is opened once and page 2 follows page 1 in the same
  // output.
  frame::PrintJob job(p, p.gPrintPort.trimmed(), frame::job_title(p, "Test Session Report"));
  PRINTESTSUM1(p, job);
  PRINTESTSUM2(p, job);
  (void)job.finish();
}

// Hands the report over as a function for run_report to call, so that the recount can come before
// p.SES is read.
void PRINTESTSUM(Program& p) { run_report(p, "Printing Test Summary.  Please wait...", print_test_session_report); }

}  // namespace koba::reports
