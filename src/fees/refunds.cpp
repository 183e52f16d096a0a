/*
 * Lists the candidates who are owed a refund, on the screen and on paper. The rows, the printed
 * blocks and the total are all filtered by OWEDMONEY(), so they follow one rule. REFUNDLIST() runs
 * the screen list; Alt-P there calls PRINTOWED(), which opens a print job and lets print_refunds()
 * fill it, after which the total is counted again and the rows are reloaded.
 */
#include "fees/refunds.h"

#include "callsigns/names.h"
#include "fees/fees.h"
#include "frame/printer_setup.h"
#include "frame/printing.h"
#include "platform/formats.h"
#include "print/page.h"

namespace koba::fees {

using frame::Program;
using platform::format_number;
using screen::Key;

namespace {

constexpr std::string_view kTitle = "Candidates Owed Refunds";
constexpr int kSheetLines = 55;  // the empty sheet before the list
constexpr int kPageLines = 52;

// Zero means that there is no number to show, so it comes out as an empty text and not as "0".
std::string number_or_blank(long n, int width) { return n == 0 ? std::string() : format_number(n, width); }
std::string phone_or_blank(std::int64_t phone) { return phone == 0 ? std::string() : platform::format_phone(phone); }

// The number of candidates owed a refund, over the whole file.
long owed_count(Program& p) {
  long n = 0;
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  // Physical order will do, as a count does not depend on the order of the records.
  candidate.file.set_physical();
  while (candidate.file.next()) n += fees::OWEDMONEY(candidate.record) ? 1 : 0;
  return n;
}

using Block = print::Field<store::CandidateRecord>;
const Block kBlock[] = {
    {.line = 1, .column = 1, .width = 3, .value = [](const store::CandidateRecord& c) { return number_or_blank(c.SeqNo, 3); }},
    {.line = 1, .column = 5, .width = 32, .value = [](const store::CandidateRecord& c) { return callsigns::full_name(c); }},
    {.line = 1, .column = 39, .width = 6, .value = [](const store::CandidateRecord& c) { return c.Call.str(); }},
    {.line = 2, .column = 5, .width = 32, .value = [](const store::CandidateRecord& c) { return c.Address.str(); }},
    {.line = 3, .column = 5, .width = 20, .value = [](const store::CandidateRecord& c) { return c.City.str(); }},
    {.line = 3, .column = 26, .width = 2, .value = [](const store::CandidateRecord& c) { return c.State.str(); }},
    {.line = 3, .column = 32, .width = 5, .value = [](const store::CandidateRecord& c) { return platform::format_zip(c.Zip); }},
    {.line = 4, .column = 5, .fixed = "Day Phone  :"},
    {.line = 4, .column = 17, .width = 13, .value = [](const store::CandidateRecord& c) { return phone_or_blank(c.DayPhone); }},
    {.line = 5, .column = 5, .fixed = "Night Phone:"},
    {.line = 5, .column = 17, .width = 13, .value = [](const store::CandidateRecord& c) { return phone_or_blank(c.NightPhone); }},
    {.line = 6, .column = 5, .fixed = "Owed:"},
    {.line = 6, .column = 11, .width = 6, .value = [](const store::CandidateRecord& c) { return platform::format_money(c.FeePaid, 6); }},
};

print::Band page_header(int) { return print::Band({std::string(6, ' ') + std::string(kTitle)}); }
// The form feed is part of the footer, so the paper advances after the page number is printed.
print::Band page_footer(int page) {
  print::Band b({"", std::string(32, ' ') + "PAGE " + format_number(page, 3)});
  b += print::Band::form_feed();
  return b;
}

}  // namespace

bool print_refunds(Program& p, const std::function<bool()>& aborted, print::Output& out) {
  {
    // The enclosing braces end this document before the list's own begins on the same output.
    print::Document sheet(out, kSheetLines);
    sheet.print(print::Band(std::vector<std::string>{}));
  }
  bool stopped = false;
  {
    print::Document doc(out, kPageLines, page_header, page_footer);
    store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    // Filling the key with its lowest values before set(1) makes the reading start at the first
    // name.
    candidates.clear(store::Fill::Lowest);
    candidates.set(1);
    while (!stopped && candidates.next()) {
      if (!fees::OWEDMONEY(candidate.record)) continue;
      print::Page block(7);
      print::fill(block, kBlock, candidate.record);
      doc.print(block);
      // Asked only after a block has been printed, so a stop falls between candidates and not
      // inside one. Records skipped above do not ask.
      stopped = aborted();
    }
    // Reached after a stop as well, because the loop ends without returning.
    doc.close();
  }
  return !stopped;
}

void PRINTOWED(Program& p) {
  frame::SETDEVICE(p, "REPORTS");
  frame::PrintJob job(p, frame::appended(p.gPrintPort.trimmed()), frame::job_title(p, "Refunds"));
  (void)print_refunds(p, [&job] { return job.aborted(); }, job.output());
  (void)job.finish();
}

// ---- "Candidates Owed Refunds": 20 rows by 77 columns ----
frame::BrowseDef refund_list(Program& p) {
  // Shared by two of the functions below: one draws the total, the other renews it after printing.
  // They outlive this call inside the returned definition, so a plain local would be gone by the
  // time they run.
  auto total = std::make_shared<long>(owed_count(p));
  return {
      .file = store::FileId::Victims,
      .key = 1,  // last name
      .rows = 20,
      .cols = 77,
      .title = std::string(kTitle),
      .texts = {{4, 3, "Last Name            First Name      M      Call    Amount 73 C 6 $ V"},
                {17, 23, "Total Candidate Owed Refunds:"}},
      .first_row = 5,
      .page_rows = 12,
      .bar_col = 2,
      .bar_width = 75,
      .shows = [](Program& q) { return fees::OWEDMONEY(q.HAM); },
      .draw_row =
          [](frame::Browse& b, int row) {
            // The columns below must agree with the heading text, which starts in column 3: "First
            // Name" stands 21 characters into it, hence column 24.
            const store::CandidateRecord& c = b.p.HAM;
            screen::Window& w = b.window();
            w.put(row, 3, c.LastName.str());
            w.put(row, 24, c.FirstName.str());
            w.put(row, 40, c.MI.str());
            w.put(row, 42, c.Suffix.str());
            w.put(row, 47, c.Call.str());
            w.put(row, 55, platform::format_money(c.FeePaid, 6));
            w.put(row, 63, c.Completed.str());
            w.put(row, 65, c.CsceState.str());
            w.put(row, 67, c.Req610.str());
            // The same on every row, as it tells whether the session has a fee, not what this
            // candidate paid.
            w.put(row, 69, b.p.SES.Fee != 0 ? "Y" : "N");
            // A "Y" is shown as a blank, so the column marks only candidates with some other
            // value.
            w.put(row, 71, c.Verified == "Y" ? std::string(" ") : c.Verified.str());
            w.put(row, 73, number_or_blank(c.SeqNo, 3));
          },
      .draw_extra = [total](frame::Browse& b) { b.window().put(17, 53, format_number(*total, 3)); },
      .keys = {{Key::alt('p'), {19, 3, "Alt-P to Print list"},
                [total](frame::Browse& b) {
                  PRINTOWED(b.p);
                  *total = owed_count(b.p);
                  // Reloads the rows after the recount, so that the list and its total are both
                  // fresh.
                  b.refill();
                }}},
      .help = "REFUNDLIST",
  };
}

void REFUNDLIST(Program& p) {
  const frame::BrowseDef d = refund_list(p);
  frame::run_browse(p, d);
}

}  // namespace koba::fees
