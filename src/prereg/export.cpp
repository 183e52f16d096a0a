/*
 * Writes candidates as CSV, for one session or for the whole history. Each export first gathers
 * its data inside a reading step, and only when that step succeeds does write_csv() put the
 * finished text on disk. One table, kColumns, gives both the header and the rows, so the two
 * cannot drift apart. Errors come back as text in CsvExport; ok stays false until the file has
 * been written.
 */
#include "prereg/export.h"

#include <optional>

#include <fmt/format.h>

#include "elements/values.h"
#include "exchange/session_source.h"
#include "exchange/text_files.h"
#include "frame/session_record.h"
#include "platform/csv.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "prereg/columns.h"
#include "print/encoding.h"

namespace koba::prereg {

using store::CandidateRecord;

namespace {

// Drops the blanks at the end of the record's text before converting it, so a blank field gives an
// empty cell. Only the view is shortened; the record keeps its text.
std::string utf8(std::string_view record_text) {
  while (!record_text.empty() && record_text.back() == ' ') record_text.remove_suffix(1);
  return print::encode_text(record_text, print::Charset::Utf8);
}
// Zero means no date: the cell is left empty instead of showing day zero. phone() treats zero the
// same way.
std::string date(store::Long d) { return d == 0 ? std::string() : platform::format_date_full(d); }
std::string phone(store::Phone n) { return n == 0 ? std::string() : platform::format_phone(n); }

// The elements still wanted (pending), as the pre-registration reads them back: "2, 3A".
std::string pending_elements(const CandidateRecord& c, store::Short slots) {
  std::string out;
  for (int n = 1; n <= 8; ++n) {
    // Elements count from 1 and the array from 0, hence n - 1. The session's number of slots goes
    // along because value_kind() needs it to judge a value that names a code slot.
    if (!elements::is_pending(elements::value_kind(n, c.Elements[static_cast<std::size_t>(n - 1)], slots))) continue;
    out += (out.empty() ? "" : ", ") + std::string(elements::kElements[static_cast<std::size_t>(n - 1)].name);
  }
  return out;
}

// The columns in order: the fields the pre-registration reads under their first names, then
// what the session made of the candidate.
struct Column {
  std::string_view label;
  // A plain function pointer: the lambdas below capture nothing, so they convert to it and the
  // table can be constexpr. pending_elements() has the same signature and goes in directly.
  std::string (*value)(const CandidateRecord& c, store::Short slots);
};
// The order here is the order in the file. Labels from field_label() are found again by
// field_named() when the file is read back; the others match no built-in name, so those columns
// are then reported as unused unless the team names them. The fee is written even when it is zero,
// as "0.00", while a zero number, ZIP code, date or telephone gives an empty cell. The columns 1A
// to 4B hold the stored values, whereas the elements column names only those pending.
constexpr Column kColumns[] = {
    {"Session Date", [](const CandidateRecord& c, store::Short) { return date(c.SesDate); }},
    {"Session Letter", [](const CandidateRecord& c, store::Short) { return utf8(c.SesLetter.view()); }},
    {"Number", [](const CandidateRecord& c, store::Short) { return c.SeqNo == 0 ? std::string() : std::to_string(c.SeqNo); }},
    {field_label(Field::LastName), [](const CandidateRecord& c, store::Short) { return utf8(c.LastName.view()); }},
    {field_label(Field::FirstName), [](const CandidateRecord& c, store::Short) { return utf8(c.FirstName.view()); }},
    {field_label(Field::MI), [](const CandidateRecord& c, store::Short) { return utf8(c.MI.view()); }},
    {field_label(Field::Suffix), [](const CandidateRecord& c, store::Short) { return utf8(c.Suffix.view()); }},
    {field_label(Field::Call), [](const CandidateRecord& c, store::Short) { return utf8(c.Call.view()); }},
    {field_label(Field::Class), [](const CandidateRecord& c, store::Short) { return utf8(c.Class.view()); }},
    {field_label(Field::Address), [](const CandidateRecord& c, store::Short) { return utf8(c.Address.view()); }},
    {field_label(Field::City), [](const CandidateRecord& c, store::Short) { return utf8(c.City.view()); }},
    {field_label(Field::State), [](const CandidateRecord& c, store::Short) { return utf8(c.State.view()); }},
    {field_label(Field::Zip), [](const CandidateRecord& c, store::Short) { return c.Zip == 0 ? std::string() : platform::format_zip(c.Zip); }},
    {field_label(Field::DayPhone), [](const CandidateRecord& c, store::Short) { return phone(c.DayPhone); }},
    {field_label(Field::NightPhone), [](const CandidateRecord& c, store::Short) { return phone(c.NightPhone); }},
    {field_label(Field::BirthDate), [](const CandidateRecord& c, store::Short) { return date(c.BirthDate); }},
    {field_label(Field::Frn), [](const CandidateRecord& c, store::Short) { return utf8(c.FRN.view()); }},
    {field_label(Field::Email), [](const CandidateRecord& c, store::Short) { return utf8(c.Email.view()); }},
    {field_label(Field::Elements), pending_elements},
    {field_label(Field::FeePaid), [](const CandidateRecord& c, store::Short) { return fmt::format("{:.2f}", c.FeePaid); }},
    {"Verified", [](const CandidateRecord& c, store::Short) { return utf8(c.Verified.view()); }},
    {"Completed", [](const CandidateRecord& c, store::Short) { return utf8(c.Completed.view()); }},
    {"Effective Class", [](const CandidateRecord& c, store::Short) { return utf8(c.EffClass.view()); }},
    {"New Class", [](const CandidateRecord& c, store::Short) { return utf8(c.NewClass.view()); }},
    {"1A", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[0].view()); }},
    {"1B", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[1].view()); }},
    {"1C", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[2].view()); }},
    {"2", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[3].view()); }},
    {"3A", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[4].view()); }},
    {"3B", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[5].view()); }},
    {"4A", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[6].view()); }},
    {"4B", [](const CandidateRecord& c, store::Short) { return utf8(c.Elements[7].view()); }},
    {"Notes", [](const CandidateRecord& c, store::Short) { return utf8(c.Notes.view()); }},
};

// A path that starts with "/" stands as given; anything else is taken from the data folder, so
// "out/a.csv" goes to "out" inside it.
std::string resolved(const frame::Program& p, const std::string& file) {
  return !file.empty() && file.front() == '/' ? file : p.folder + "/" + file;
}

CsvExport write_csv(frame::Program& p, const std::string& file, const std::string& bytes, long candidates) {
  CsvExport out;
  out.file = file;
  out.candidates = candidates;
  const std::string path = resolved(p, file);
  // There is a slash to find in either case: resolved() returns a path that starts with one or
  // puts one after the folder.
  const std::size_t slash = path.rfind('/');
  out.error = exchange::write_whole_file(path.substr(0, slash), path.substr(slash + 1), bytes);
  // An empty error text is the sign of success. The candidate count is set before the write, so it
  // says nothing about whether the file was stored.
  out.ok = out.error.empty();
  return out;
}

}  // namespace

std::string session_csv_name(const frame::SessionId& id) { return platform::format_yymmdd(id.date) + id.letter.str() + ".CSV"; }

std::vector<std::string> csv_header() {
  std::vector<std::string> out;
  for (const Column& c : kColumns) out.emplace_back(c.label);
  return out;
}

// `slots` only matters to the elements column; the other columns ignore it.
std::vector<std::string> csv_row(const CandidateRecord& c, store::Short slots) {
  std::vector<std::string> out;
  for (const Column& col : kColumns) out.push_back(col.value(c, slots));
  return out;
}

// Reads the session and its people in one step, then sorts and formats them outside it. The
// results live outside the lambda because the checks after the step need them to choose the error
// text.
CsvExport export_session_csv(frame::Program& p, const frame::SessionId& id, const std::string& file,
                             frame::StepOptions options) {
  exchange::SessionPeople people;
  store::SessionRecord session;
  bool found = true;
  const exchange::StepResult r = exchange::read_step(p, [&]() -> frame::Step {
    const std::optional<store::SessionRecord> stored = frame::read_session_record(p, id);
    found = stored.has_value();
    // A session that does not exist refuses the step, while any other error on the file fails it.
    // `found` is false in both cases, so the check after the step looks at how it ended as well.
    if (!found) return p.SESSION().error() == store::Err::RecordNotFound ? frame::refused() : frame::failed(p.SESSION());
    session = *stored;
    return exchange::read_session_people(p, id, session, people);
  }, options);
  CsvExport out;
  out.file = file;
  if (!found && r.end == frame::StepEnd::Refused) {
    out.error = "there is no session " + exchange::session_label(id);
    return out;
  }
  // Asked before written(), so that a purged session is reported with its own text however the
  // step ended.
  if (people.purged) {
    out.error = exchange::purged_text(id);
    return out;
  }
  if (!r.written()) {
    out.error = r.failure;
    return out;
  }
  exchange::sort_by_last_name(people.candidates);
  std::string bytes(platform::kUtf8Mark);
  bytes += platform::csv_line(csv_header());
  // The rows use the slot count of the session record read in the step, as slot values refer to
  // that session's slots.
  for (const CandidateRecord& c : people.candidates) bytes += platform::csv_line(csv_row(c, session.Slots));
  return write_csv(p, file, bytes, static_cast<long>(people.candidates.size()));
}

// Formats the history while reading it, one row per record, and writes the file after the step.
// The whole text is held in memory until then.
CsvExport export_history_csv(frame::Program& p, const std::string& file, frame::StepOptions options) {
  std::string bytes;
  long count = 0;
  const exchange::StepResult r = exchange::read_step(p, [&]() -> frame::Step {
    // Text and count start afresh inside the step, so that a repeated run would not add its rows
    // to those of the run before.
    bytes = platform::kUtf8Mark;
    bytes += platform::csv_line(csv_header());
    count = 0;
    store::RecordFile& history = p.VICTIMG();
    history.clear();
    history.set(1);
    // Each record read lands in p.VIC, from which the row is made; the pass therefore overwrites
    // what p.VIC held.
    while (history.next()) {
      // A history record's slot values name slots of its own session: any of them counts.
      bytes += platform::csv_line(csv_row(p.VIC, 16));
      ++count;
    }
    // next() returns false at the end of the file and on an error alike. NotAvailable and None are
    // the normal end; anything else fails the step, so that a history read in part is not exported
    // as if complete.
    return history.error() == store::Err::NotAvailable || history.error() == store::Err::None ? frame::written()
                                                                                              : frame::failed(history);
  }, options);
  // Returning here leaves an earlier file of the name untouched, as nothing has been written yet.
  if (!r.written()) {
    CsvExport out;
    out.file = file;
    out.error = r.failure;
    return out;
  }
  return write_csv(p, file, bytes, count);
}

}  // namespace koba::prereg
