/*
 * Prints a candidate's certificate or Form 610, then updates the state and counters that tell
 * which forms still wait. Both forms share one path, with a Kind choosing the fields and print
 * function: complete the address, print, mark the stored records. Catch-up collects due record
 * numbers and sends them down that path one by one, while the listing marks its candidates
 * together in one step and the separate PDFs store nothing. A single print needs VICTIMS to stand
 * on the record that HAM holds, since the number comes from the file and the data from HAM.
 */
#include "certificates/due_prints.h"

#include <vector>

#include <fmt/format.h>

#include "callsigns/names.h"
#include "certificates/certificate.h"
#include "certificates/form610.h"
#include "frame/messages.h"
#include "frame/printing.h"
#include "frame/printer_setup.h"
#include "frame/printing.h"
#include "frame/session_record.h"
#include "frame/write.h"
#include "candidates/registration.h"
#include "platform/utf8.h"
#include "platform/dates.h"
#include "platform/plain_letters.h"

namespace koba::certificates {

using frame::Program;
using frame::Step;
using store::CandidateRecord;
using store::SessionRecord;

namespace {

constexpr std::string_view kPdfsWritten = "{} certificate(s) written as PDF files in the data folder,";
constexpr std::string_view kPdfsNamed = "named for the session's date and the call sign or name.";
constexpr std::string_view kPdfsFailed = "{} could not be written.";
constexpr std::string_view kNoCertificates = "No candidate of the session has a certificate.";

// The letter of a name's ASCII form (plain_letters.h) for a file name, in capitals; anything
// but a letter or a digit is "-".
char file_letter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  // Small letters lie 32 above the capitals in ASCII: 'b' is 98 and becomes 66, 'B'.
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  return '-';
}

// Verified is not asked for here, unlike in catch_up's test, so a completed but unverified
// candidate gets a PDF too.
bool has_certificate(const CandidateRecord& c) { return c.Completed == "Y" && (c.CsceState == "Y" || c.CsceState == "P"); }

// What differs between the certificate and the Form 610.
struct Kind {
  std::string_view device;  // of SETDEVICE
  std::string_view printing;
  // Pointers to members let the same code reach CsceState with PendCsce, or Req610 with Pend610; a
  // pair must belong to one form, or the wrong counter would move.
  store::Flag CandidateRecord::*state;
  store::Short SessionRecord::*pending;
  bool (*print)(Program&, const CandidateRecord&);
};
const Kind kCertificate{"CSCE", "Printing CSCE for", &CandidateRecord::CsceState, &SessionRecord::PendCsce, CSCE};
const Kind kForm610{"610", "Printing 610 for", &CandidateRecord::Req610, &SessionRecord::Pend610, FCC610};

// A missing ZIP does not stop a print.
bool address_missing(const CandidateRecord& c) { return c.Address.blank() || c.City.blank() || c.State.blank(); }

// The candidate's record marked printed, with the session's counts, in one step: a form due
// becomes printed; one printed before stays so. HAM takes the record as now stored once the step
// has committed. True when a due form was marked.
bool mark_printed(Program& p, const Kind& k, store::RecNo r) {
  bool marked = false;
  const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
    marked = false;
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    candidates.hold(store::Wait::No);
    if (!candidates.get_recno(r)) {
      // Deleted meanwhile: the print stands, nothing to mark.
      return candidates.error() == store::Err::RecordNotFound ? frame::refused() : frame::failed(candidates);
    }
    // Taken from the record just read under the hold, since HAM may have gone stale while the form
    // was printing.
    const store::Flag was = candidate.record.*k.state;
    if (was == "Y") {
      candidate.record.*k.state = "P";
      if (!candidates.put()) return frame::failed(candidates);
    } else {
      candidates.release();
    }
    // The record is copied into the lambda because candidate is a local of the step and is gone
    // when the step's end is told.
    auto stored = [c = candidate.record](Program& q) { q.HAM = c; };
    if (was == "N") return frame::written(stored);
    // No session record to count in: the marking stands.
    Step s = frame::edit_session_record(p, frame::current_session(p), [&](SessionRecord& session) {
      // For a due form PendCsce might go from 3 to 2 and Unmerged from 5 to 6; for a reprint only
      // Unmerged moves. A negative Unmerged is left as it is.
      if (was == "Y") store::add_to_counter(session.*k.pending, -1);
      if (session.Unmerged >= 0) store::add_to_counter(session.Unmerged, 1);
      marked = was == "Y";
      return frame::written();
    }, frame::written());
    return frame::also_tell(std::move(s), stored);
  }, {.working_files = frame::WorkingFiles::Checked});
  // The lambda may have set the flag before the step failed to commit, so a step not written
  // clears it.
  if (end != frame::StepEnd::Written) marked = false;
  return marked;
}

Printed print_due(Program& p, const Kind& k) {
  screen::Window w(p.screen(), 7, 41, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(2, k.printing);
  w.put_centred(3, platform::first_chars(callsigns::full_name(p.HAM), 35));
  w.put_centred(5, "Please Wait...");
  p.console.show();
  const store::RecNo r = p.VICTIMS().recno();
  frame::SETDEVICE(p, k.device);
  // Asked again until the re-read record has its address, so leaving the registration form without
  // filling it in brings the message back.
  while (address_missing(p.HAM)) {
    if (frame::ERRFUNC(p, frame::Msg::AddressForPrinting, frame::Box::B).code != screen::Key::Enter) return Printed::Abandoned;
    (void)candidates::register_missing_address(p);
    if (!p.VICTIMS().get_recno(r)) return Printed::Abandoned;  // deleted meanwhile
  }
  if (!k.print(p, p.HAM)) return Printed::NotDelivered;
  return mark_printed(p, k, r) ? Printed::Marked : Printed::PrintedOnly;
}

void catch_up(Program& p, const Kind& k) {
  store::RecordFile& candidates = p.VICTIMS();
  const store::RecNo at = candidates.recno();
  auto due = [&k](const CandidateRecord& c) {
    return c.Verified == "Y" && c.Completed == "Y" && c.*k.state == "Y";
  };
  // Numbers are gathered before the first print because printing changes the very state that due()
  // tests.
  std::vector<store::RecNo> waiting;
  {
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    candidate.file.set_physical();
    while (candidate.file.next()) {
      if (due(candidate.record)) waiting.push_back(candidate.file.recno());
    }
  }
  // Each in turn is the candidate in HAM, as Alt-P prints it; then the file is back on the
  // candidate the caller stood on, read again. One notice tells the whole run.
  {
    const frame::DeliveryBatch batch(p);
    for (store::RecNo r : waiting) {
      // Read and tested once more, as another station may have printed or deleted the candidate
      // since the scan. An abandoned or failed print does not end the run.
      if (candidates.get_recno(r) && due(p.HAM)) (void)print_due(p, k);
    }
  }
  if (at != 0) (void)candidates.get_recno(at);
}

}  // namespace

Printed PRINTCSCE(Program& p) { return print_due(p, kCertificate); }
Printed PRINT610(Program& p) { return print_due(p, kForm610); }
void CATCHUPCSCE(Program& p) { catch_up(p, kCertificate); }
void CATCHUP610(Program& p) { catch_up(p, kForm610); }

std::string csce_pdf_name(const CandidateRecord& c) {
  const std::string who = c.Call.blank() ? std::string(c.LastName.trimmed()) + " " + std::string(c.FirstName.trimmed())
                                         : std::string(c.Call.trimmed());
  // The date and its "-" come first, so name.back() below has a character to look at; with both
  // names blank the trimming ends at the date, as in 270108.PDF.
  std::string name = platform::format_yymmdd(c.SesDate) + "-";
  for (const char ch : platform::plain_letters(who)) {
    const char l = file_letter(ch);
    // A run of other characters gives one "-": "O'NEIL  ANN" becomes O-NEIL-ANN.
    if (l == '-' && (name.back() == '-')) continue;
    name += l;
  }
  while (name.back() == '-') name.pop_back();
  if (c.Attempt > 1) name += "-" + std::to_string(c.Attempt);
  return name + ".PDF";
}

PdfsWritten CSCEPDFS(Program& p) {
  PdfsWritten done;
  std::vector<CandidateRecord> certificates;
  {
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    candidate.file.clear(store::Fill::Lowest);
    candidate.file.set(1);
    while (candidate.file.next()) {
      if (has_certificate(candidate.record)) certificates.push_back(candidate.record);
    }
  }
  frame::SETDEVICE(p, "CSCE");
  {
    // The files written are told below, in one notice; a file that failed is told at once.
    frame::DeliveryBatch batch(p);
    for (const CandidateRecord& c : certificates) {
      frame::PrintJob job(p, csce_pdf_name(c), frame::job_title(p, "CSCE"));
      print_csce(p, c, job.output());
      // The conditional picks the counter to raise; a failed file does not stop the rest.
      ++(job.finish() ? done.written : done.failed);
    }
    (void)batch.take_delivered();
  }
  if (certificates.empty()) {
    frame::show_notice(p, kNoCertificates);
  } else {
    std::vector<std::string> lines = {fmt::format(kPdfsWritten, done.written), std::string(kPdfsNamed)};
    if (done.failed > 0) lines.push_back(fmt::format(kPdfsFailed, done.failed));
    frame::show_notice(p, lines);
  }
  return done;
}

void PRINTCSCEDAT(Program& p) {
  frame::SETDEVICE(p, "CSCE");
  const Listing listing = CSCEDATA(p);
  if (listing.printed.empty()) return;
  (void)frame::write_step(p, [&]() -> Step {
    int marked = 0;
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    for (store::RecNo r : listing.printed) {
      candidates.hold(store::Wait::No);
      if (!candidates.get_recno(r)) {
        if (candidates.error() == store::Err::RecordNotFound) continue;
        return frame::failed(candidates);
      }
      // Read afresh: a certificate no longer due, perhaps printed elsewhere since the listing,
      // must not lower the count a second time.
      if (!(candidate.record.CsceState == "Y")) {
        candidates.release();
        continue;
      }
      candidate.record.CsceState = "P";
      if (!candidates.put()) return frame::failed(candidates);
      ++marked;
    }
    // With nothing marked the session stays untouched, Unmerged included.
    if (marked == 0) return frame::written();
    // No session record to count in: the marking stands.
    return frame::edit_session_record(p, frame::current_session(p), [marked](SessionRecord& session) {
      // The counter falls by the number marked, but Unmerged rises by 1 for the whole listing:
      // with 3 marked, PendCsce 4 becomes 1 and Unmerged 7 becomes 8.
      store::add_to_counter(session.PendCsce, -marked);
      if (session.Unmerged >= 0) store::add_to_counter(session.Unmerged, 1);
      return frame::written();
    }, frame::written());
  }, {.working_files = frame::WorkingFiles::Checked});
}

}  // namespace koba::certificates
