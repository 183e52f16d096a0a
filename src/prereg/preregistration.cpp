#include "prereg/preregistration.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "callsigns/call_rules.h"
#include "callsigns/callsign.h"
#include "callsigns/names.h"
#include "candidates/candidate_save.h"
#include "candidates/history_fill.h"
#include "candidates/registration.h"
#include "elements/classes.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "exchange/session_source.h"
#include "exchange/text_files.h"
#include "fees/fees.h"
#include "frame/fields.h"
#include "frame/form.h"
#include "frame/help.h"
#include "frame/messages.h"
#include "frame/session_record.h"
#include "places/locations.h"
#include "platform/csv.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "prereg/columns.h"
#include "platform/utf8.h"
#include "slots/code_slots.h"

namespace koba::prereg {

using elements::Mask;
using frame::Action;
using frame::Program;
using store::CandidateRecord;

namespace {

constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// ---- texts of the report, in its order ----

constexpr std::string_view kReportHead = "Pre-registration from {} for the session of {}";
constexpr std::string_view kUnusedColumns = "Columns not used: {}";
constexpr std::string_view kRefusedHead = "Refused, not stored ({}):";
constexpr std::string_view kPresentHead = "Already registered for the session, skipped ({}):";
constexpr std::string_view kAddedHead = "Added ({}):";
constexpr std::string_view kRowLine = "line {} {}";
constexpr std::string_view kCounts = "{} added, {} skipped as present, {} refused.";
constexpr std::string_view kNoName = "(no name)";
// Why a row is refused, in the order the rows are checked.
constexpr std::string_view kBadCall = "call sign {} is not valid";
constexpr std::string_view kNoLastName = "the last name is missing";
constexpr std::string_view kBadClass =
    "the license class \"{}\" is none of None, Novice, Technician, Technician Plus, General, Advanced";
constexpr std::string_view kExtraHeld = "an Extra license holds every element: there is none to take";
constexpr std::string_view kRefusedCharacter = "the {} holds a character a field cannot take, two columns wide or none ({})";
constexpr std::string_view kTooLong = "the {} \"{}\" is longer than {} characters";
constexpr std::string_view kUnreadable = "the {} \"{}\" is not {}";
constexpr std::string_view kBadFrn = "FRN {} is not 10 digits";
constexpr std::string_view kBadEmail = "the email address \"{}\" is not one (one @ and a dot after it)";
constexpr std::string_view kUnknownElement = "elements: \"{}\" is neither an element (1A to 4B) nor a license class";
constexpr std::string_view kElementHeld = "element {} is covered by the {} license held";
constexpr std::string_view kClassHeld = "the {} license held covers the class sought ({})";
constexpr std::string_view kNoWantsWord = "ELEMSTAT.DAT holds no status word Wants";
constexpr std::string_view kClassNeeded = "call sign {} needs the license class held";
constexpr std::string_view kAddressNeeded = "the address is missing (the configuration requires it)";
constexpr std::string_view kCityStateNeeded = "the city or state is missing (the configuration requires them)";
constexpr std::string_view kNoSlot = "no open code slot at {} WPM has room for element {}";
// What the team should know of a row added.
constexpr std::string_view kByCallSign = "returning candidate, filled from the history by call sign ({})";
constexpr std::string_view kOtherCall = "the history knows {} with call sign {}: the call sign {} is kept and the history not used";
constexpr std::string_view kByName = "returning candidate, filled from the history by name ({}){}";
constexpr std::string_view kCallTaken = "; call sign {} taken from it";
constexpr std::string_view kPlaceFilled = "city, state and ZIP code from the known places: {} {} {}";
constexpr std::string_view kPlaceAdded = "{} {} {} added to the known places";
constexpr std::string_view kCredited = "element {} is credited ({})";
constexpr std::string_view kFeeDue = "no fee paid yet ({} due)";
// What the values must read as.
constexpr std::string_view kADate = "a date (mm/dd/yyyy)";
constexpr std::string_view kAPhone = "a telephone number";
constexpr std::string_view kAnAmount = "an amount";
constexpr std::string_view kAZip = "a ZIP code";
// The menu item's screen.
constexpr const char* kTitle = "Pre-Registration File";
constexpr const char* kFileLabel = "CSV file:";
constexpr const char* kReportTitle = "Pre-Registration Report";
constexpr std::string_view kReportWritten = "The report is in {}.";
constexpr std::string_view kReportNotWritten = "The report could not be written: {}";

// ---- the row's text ----

std::string trimmed(std::string_view s) { return std::string(platform::trim(s, " \t")); }

// Capitals as the form's fields that hold them make them (MUÑOZ, ŁUKASZ).
std::string capitals(std::string_view utf8) { return platform::upper(utf8); }

// The file's UTF-8 as the records keep text.
std::string record_form(std::string_view utf8) { return exchange::record_text(utf8); }

// The first character a form's field refuses (one that takes two columns of the screen, or
// none), as U+XXXX; empty when there is none.
std::string refused_character(std::string_view utf8) {
  for (const char32_t c : platform::characters(utf8)) {
    if (platform::cell_width(c) != 1) return fmt::format("U+{:04X}", static_cast<unsigned>(c));
  }
  return {};
}

std::string lower_label(Field f) {
  const std::string_view label = field_label(f);
  return f == Field::Frn || f == Field::MI || f == Field::Zip ? std::string(label) : platform::lower(label);
}

// ---- a row on its way to a record ----

struct Prepared {
  RowReport report;
  CandidateRecord record;
  bool passed = false;              // the row's checks found nothing wrong
  std::vector<int> code_elements;  // elements 1 to 3 to be placed in code slots in the step
  std::optional<store::LocationRecord> new_place;
  std::string refused_in_step;     // why the step did not store it after all
};

class RowReader {
 public:
  RowReader(const Columns& columns, const platform::CsvRow& row, Prepared& out)
      : columns_(columns), row_(row), out_(out) {}

  // The row's value of a field (UTF-8, trimmed); empty when not given.
  [[nodiscard]] std::string value(Field f) const {
    for (std::size_t i = 0; i < columns_.of_column.size() && i < row_.fields.size(); ++i) {
      if (columns_.of_column[i] == f) return trimmed(row_.fields[i]);
    }
    return {};
  }
  // A value given twice (before and after the history filled the record) is told once.
  void refuse(std::string reason) {
    std::vector<std::string>& reasons = out_.report.reasons;
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
  }
  void note(std::string text) { out_.report.notes.push_back(std::move(text)); }

  // A text field, as the form keeps it: given in capitals where the form's field makes them.
  template <std::size_t N>
  void text(store::Str<N>& s, Field f, bool upper) {
    const std::string given = upper ? capitals(value(f)) : value(f);
    if (given.empty()) return;
    if (const std::string refused = refused_character(given); !refused.empty()) {
      refuse(fmt::format(kRefusedCharacter, lower_label(f), refused));
      return;
    }
    const std::string kept = record_form(given);
    s = kept;
    if (s.trimmed() != std::string_view(kept)) {
      refuse(fmt::format(kTooLong, lower_label(f), kept, N));
    }
  }
  // A value read by the form's own field (its binding), refused as the form refuses it.
  void read(frame::Binding b, Field f, std::string given, std::string_view what) {
    if (given.empty()) return;
    if (!b.parse(given)) refuse(fmt::format(kUnreadable, lower_label(f), record_form(value(f)), what));
  }

 private:
  const Columns& columns_;
  const platform::CsvRow& row_;
  Prepared& out_;
};

// ---- licence classes and elements as rows write them ----

struct ClassWord {
  std::string_view key;  // header_key() of the word
  std::string_view cls;
};
constexpr ClassWord kClassWords[] = {
    {"none", "None"},         {"novice", "Novice"},     {"tech", "Tech"},         {"technician", "Tech"},
    {"techplus", "TechPlus"}, {"technicianplus", "TechPlus"}, {"general", "General"}, {"advanced", "Advanced"},
    {"extra", "Extra"},       {"amateurextra", "Extra"},
};

std::optional<store::Str<8>> class_word(std::string_view text) {
  const std::string key = header_key(text);
  if (key.empty()) return store::Str<8>("None");
  for (const ClassWord& w : kClassWords) {
    if (w.key == key) return store::Str<8>(w.cls);
  }
  return std::nullopt;
}

// The written elements of a class: no code test goes with a class sought.
constexpr Mask kCodeElements = 1 | 2 | 4;

struct Wanted {
  Mask named = 0;                            // elements named
  std::vector<store::Str<8>> classes;        // classes sought
  std::vector<std::string> unknown;          // words that are neither
};

Wanted read_elements(std::string_view text) {
  Wanted w;
  std::string s = platform::lower(text);
  // Class names of two words are one word here.
  for (const auto& [two, one] : {std::pair<std::string_view, std::string_view>{"technician plus", "techplus"},
                                 {"tech plus", "techplus"}, {"amateur extra", "extra"}}) {
    for (std::size_t at = s.find(two); at != std::string::npos; at = s.find(two)) s.replace(at, two.size(), one);
  }
  std::string word;
  auto take = [&] {
    if (word.empty()) return;
    std::string_view t = word;
    if (t == "and" || t == "element" || t == "elements" || t == "el" || t == "exam" || t == "class") {
      word.clear();
      return;
    }
    if (t.substr(0, 7) == "element") t.remove_prefix(7);
    bool found = false;
    for (int n = 1; n <= 8; ++n) {
      if (t == platform::lower(elements::kElements[static_cast<std::size_t>(n - 1)].name)) {
        w.named |= elements::bit_of(n);
        found = true;
      }
    }
    if (!found) {
      const std::optional<store::Str<8>> cls = class_word(t);
      if (cls && !(*cls == "None")) {
        w.classes.push_back(*cls);
      } else {
        w.unknown.push_back(word);
      }
    }
    word.clear();
  };
  for (const char c : s) {
    if (c == ',' || c == ';' || c == '/' || c == '&' || c == '+' || c == ' ' || c == '\t') {
      take();
    } else {
      word += c;
    }
  }
  take();
  return w;
}

std::string element_name(int n) { return std::string(elements::kElements[static_cast<std::size_t>(n - 1)].name); }

bool credited(elements::Value v) {
  return v == elements::Value::CsceDate || v == elements::Value::Credit || v == elements::Value::Exempt;
}

// A fee paid as a spreadsheet writes it: an amount ("15", "$15.00", "15,00"), or yes or no.
std::string fee_text(const std::string& given, double session_fee) {
  const std::string key = header_key(given);
  for (const char* yes : {"yes", "y", "paid", "true", "x"}) {
    if (key == yes) return fmt::format("{:.2f}", session_fee);
  }
  for (const char* no : {"no", "n", "unpaid", "false", "none"}) {
    if (key == no) return "0";
  }
  std::string amount = given;
  if (amount.find('.') == std::string::npos && std::count(amount.begin(), amount.end(), ',') == 1) {
    std::replace(amount.begin(), amount.end(), ',', '.');
  }
  return amount;
}

// A date of birth: as the form reads it, or yyyy-mm-dd.
std::string birth_date_text(const std::string& given) {
  int y = 0, m = 0, d = 0;
  char rest = 0;
  if (given.size() == 10 && std::sscanf(given.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) == 3) {
    return fmt::format("{:02d}/{:02d}/{:04d}", m, d, y);
  }
  return given;
}

// ZIP+4 gives its five digits.
std::string zip_text(const std::string& given) {
  if (given.size() == 10 && given[5] == '-') return given.substr(0, 5);
  return given;
}

// ---- one row ----

Prepared check_row(Program& p, const Columns& columns, const platform::CsvRow& row, const store::Str<8>& wants) {
  Prepared out;
  out.report.line = row.line;
  RowReader r(columns, row, out);
  const std::string last = capitals(r.value(Field::LastName)), first = capitals(r.value(Field::FirstName));
  out.report.name = record_form(trimmed(last + " " + first));
  if (out.report.name.empty()) out.report.name = kNoName;

  // A new record for the session, as the form's add prepares it.
  p.gFromHistory = 0;
  p.gLocFilled = 0;
  p.VICTIMS().clear();
  candidates::PREPVICTIM(p);
  CandidateRecord& c = p.HAM;

  // The call sign first, then the history by call sign.
  r.text(c.Call, Field::Call, true);
  const bool call_ok = callsigns::valid_us_call(c.Call.view());
  if (!call_ok) r.refuse(fmt::format(kBadCall, c.Call.trimmed()));
  if (call_ok && !c.Call.blank() && !(p.DEF.FillFromCall == "N")) {
    if (const std::optional<CandidateRecord> found = candidates::find_in_history(p, c, candidates::FillBy::CallSign)) {
      candidates::fill_from_history(p, *found);
      r.note(fmt::format(kByCallSign, exchange::session_label({found->SesDate, found->SesLetter})));
    }
  }
  // The name, then the history by name.
  r.text(c.LastName, Field::LastName, true);
  r.text(c.FirstName, Field::FirstName, true);
  if (const std::string mi = capitals(r.value(Field::MI)); !mi.empty()) {
    // A middle name gives its initial.
    c.MI = record_form(platform::first_chars(mi, 1));
  }
  r.text(c.Suffix, Field::Suffix, true);
  if (c.LastName.blank()) r.refuse(std::string(kNoLastName));
  if (p.gFromHistory == 0 && !(p.DEF.FillFromName == "N") && !c.LastName.blank()) {
    if (const std::optional<CandidateRecord> found = candidates::find_in_history(p, c, candidates::FillBy::Name)) {
      const std::string from = exchange::session_label({found->SesDate, found->SesLetter});
      if (!found->Call.blank() && !(found->Call == c.Call) && !c.Call.blank()) {
        r.note(fmt::format(kOtherCall, callsigns::full_name(*found), found->Call.trimmed(), c.Call.trimmed()));
      } else {
        const bool call_taken = !found->Call.blank() && c.Call.blank();
        candidates::fill_from_history(p, *found);
        r.note(fmt::format(kByName, from, call_taken ? fmt::format(kCallTaken, p.HAM.Call.trimmed()) : ""));
      }
    }
  }
  // What the row gives goes over what the history filled.
  r.text(c.LastName, Field::LastName, true);
  r.text(c.FirstName, Field::FirstName, true);
  r.text(c.Suffix, Field::Suffix, true);
  bool class_refused = false;  // the class given was refused: it is not missing as well
  if (const std::string given = r.value(Field::Class); !given.empty()) {
    const std::optional<store::Str<8>> cls = class_word(given);
    class_refused = !cls || *cls == "Extra";
    if (!cls) {
      r.refuse(fmt::format(kBadClass, record_form(given)));
    } else if (*cls == "Extra") {
      r.refuse(std::string(kExtraHeld));
    } else {
      c.Class = *cls;
    }
  }
  r.text(c.Address, Field::Address, true);
  r.read(candidates::birth_date_field(p, c.BirthDate), Field::BirthDate, birth_date_text(r.value(Field::BirthDate)),
         kADate);
  r.read(frame::phone_field(c.DayPhone), Field::DayPhone, r.value(Field::DayPhone), kAPhone);
  r.read(frame::phone_field(c.NightPhone), Field::NightPhone, r.value(Field::NightPhone), kAPhone);
  r.read(frame::money_field(c.FeePaid, 6), Field::FeePaid, fee_text(r.value(Field::FeePaid), p.SES.Fee),
         kAnAmount);
  if (const std::string frn = r.value(Field::Frn); !frn.empty()) {
    std::string digits;
    for (const char ch : frn) {
      if (ch != ' ' && ch != '-') digits += ch;
    }
    if (callsigns::valid_frn(digits)) {
      c.FRN = digits;
    } else {
      r.refuse(fmt::format(kBadFrn, record_form(frn)));
    }
  }
  if (const std::string email = r.value(Field::Email); !email.empty() && !callsigns::valid_email(email)) {
    r.refuse(fmt::format(kBadEmail, record_form(email)));
  } else {
    r.text(c.Email, Field::Email, false);
  }

  // City, state and ZIP code as the form's fields are left one after the other: each fill-in
  // completes what the row leaves out, and what it gives stays.
  const bool from_history = p.gFromHistory == 1;
  r.text(c.City, Field::City, false);
  if (!from_history) places::FINDLOCATION(p, places::FillFrom::City, places::Place::Candidate, Action::Add);
  r.text(c.State, Field::State, true);
  if (!from_history) places::FINDLOCATION(p, places::FillFrom::CityAndState, places::Place::Candidate, Action::Add);
  r.read(frame::zip_field(c.Zip), Field::Zip, zip_text(r.value(Field::Zip)), kAZip);
  if (!from_history) {
    const places::ZipLeft z = places::leave_zip(p, places::Place::Candidate, Action::Add);
    if (p.gLocFilled == 1 && (r.value(Field::State).empty() || r.value(Field::Zip).empty())) {
      r.note(fmt::format(kPlaceFilled, c.City.trimmed(), c.State.trimmed(),
                         platform::format_zip(c.Zip)));
    }
    if (z.new_place) {
      out.new_place = z.new_place;
      r.note(fmt::format(kPlaceAdded, z.new_place->City.trimmed(), z.new_place->State.trimmed(),
                         platform::format_zip(z.new_place->Zip)));
    }
  }

  // The elements wanted, against the license held and the credits brought.
  const Wanted wanted = read_elements(r.value(Field::Elements));
  for (const std::string& word : wanted.unknown) {
    r.refuse(fmt::format(kUnknownElement, record_form(word)));
  }
  const Mask held = elements::class_mask(c.Class);
  const std::string held_name = callsigns::long_class_name(c.Class.view());
  Mask want = wanted.named;
  for (int n = 1; n <= 8; ++n) {
    if ((wanted.named & held & elements::bit_of(n)) != 0) {
      r.refuse(fmt::format(kElementHeld, element_name(n), held_name));
    }
  }
  for (const store::Str<8>& cls : wanted.classes) {
    const Mask needs = elements::class_mask(cls) & static_cast<Mask>(~kCodeElements);
    if ((needs & static_cast<Mask>(~held)) == 0) {
      r.refuse(fmt::format(kClassHeld, held_name,
                           callsigns::long_class_name(cls.view())));
    }
    want |= needs;
  }
  want &= static_cast<Mask>(~held);
  CandidateRecord taking = c;  // as the fee check will find the candidate at the door
  for (int n = 1; n <= 8; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if ((want & elements::bit_of(n)) == 0) continue;
    if (credited(elements::value_kind(n, c.Elements[i], p.SES.Slots))) {
      r.note(fmt::format(kCredited, element_name(n), c.Elements[i].trimmed()));
      continue;
    }
    taking.Elements[i] = elements::kTaking;
    if (n <= 3 && p.SES.Slots > 0) {
      out.code_elements.push_back(n);
    } else if (wants.blank()) {
      r.refuse(std::string(kNoWantsWord));
    } else {
      c.Elements[i] = wants;
    }
  }
  p.gNewEl = c.Elements;
  (void)elements::EFFCLASS(p);

  // The registration's own rules, then the fee.
  for (const candidates::BrokenRule& b : candidates::broken_registration_rules(p, c)) {
    switch (b.rule) {
      case candidates::RegistrationRule::ClassWithCall:
        if (call_ok && !class_refused) r.refuse(fmt::format(kClassNeeded, c.Call.trimmed()));
        break;
      case candidates::RegistrationRule::Address: r.refuse(std::string(kAddressNeeded)); break;
      case candidates::RegistrationRule::CityAndState:
        r.refuse(std::string(kCityStateNeeded));
        break;
    }
  }
  taking.FeePaid = c.FeePaid;
  if (fees::fee_to_collect(taking) && p.SES.Fee > 0) {
    r.note(fmt::format(kFeeDue, platform::format_money(p.SES.Fee)));
  }
  if (!c.LastName.blank()) out.report.name = trimmed(std::string(c.LastName.trimmed()) + " " + std::string(c.FirstName.trimmed()));
  out.record = c;
  out.passed = out.report.reasons.empty();
  out.report.outcome = out.passed ? RowOutcome::Added : RowOutcome::Refused;
  return out;
}

// ---- in the step ----

// Whether the session already has the candidate (the same name and call sign); nothing when the
// working file cannot be read.
std::optional<bool> already_registered(Program& p, const CandidateRecord& c) {
  store::OwnRecord<CandidateRecord> read(p.store, store::FileId::Victims);
  read.record.LastName = c.LastName;
  read.file.set(1);
  while (read.file.next()) {
    if (!platform::same_ignoring_case(read.record.LastName.trimmed(), c.LastName.trimmed())) return false;
    if (candidates::same_name(c, read.record) && read.record.Call == c.Call) return true;
  }
  if (read.file.error() != store::Err::NotAvailable && read.file.error() != store::Err::None) return std::nullopt;
  return false;
}

// The candidate's code elements placed in the first open slot at their speed with room, in the
// session record as now stored; `why` says which found none.
frame::Step place_in_slots(Program& p, const std::vector<int>& code, std::string& why) {
  const std::optional<store::SessionRecord> session = frame::read_session_record(p, frame::current_session(p));
  if (!session) return frame::failed(p.SESSION());
  for (const int n : code) {
    const slots::SlotChoice choice = slots::choose_slot(*session, slots::code_speed(n), slots::ClosedSlots::Skipped);
    if (choice.slot == 0 || choice.free) {
      why = fmt::format(kNoSlot, slots::code_speed(n), element_name(n));
      break;
    }
    p.HAM.Elements[static_cast<std::size_t>(n - 1)] = slots::slot_text(*session, choice.slot);
  }
  return frame::written();
}

std::string resolved(const Program& p, const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : p.folder + "/" + path;
}

}  // namespace

std::string report_path(const std::string& input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot) : input;
  return stem + "-report.txt";
}

Report register_file(Program& p, const std::string& path, const RunOptions& options) {
  Report run;
  run.input = path;
  run.session = {p.gSesDate, p.gSesLetter};
  std::string error;
  const std::string bytes = exchange::read_whole_file(resolved(p, path), kMaxFileBytes, error);
  if (!error.empty()) {
    run.error = path + ": " + error;
    return run;
  }
  const platform::CsvTable table = platform::read_csv(bytes);
  if (!table.ok) {
    run.error = path + ": " + table.error;
    return run;
  }
  if (table.rows.empty()) {
    run.error = path + ": the file is empty";
    return run;
  }
  // The team's own names of columns.
  ColumnNames own;
  const std::string names_path = options.names_file.empty() ? p.folder + "/" + kNamesFile : resolved(p, options.names_file);
  std::string names_error;
  const std::string names_text = exchange::read_whole_file(names_path, kMaxFileBytes, names_error);
  if (names_error.empty()) {
    own = read_column_names(names_text, options.names_file.empty() ? kNamesFile : options.names_file);
    if (!own.ok) {
      run.error = own.error;
      return run;
    }
  } else if (!options.names_file.empty()) {
    run.error = options.names_file + ": " + names_error;
    return run;
  }
  const Columns columns = resolve_columns(table.rows.front().fields, own);
  for (const std::string& cell : columns.unused) run.unused_columns.push_back(record_form(cell));
  if (!columns.has(Field::LastName)) {
    run.error = path + ": no column of the header line gives the last name (the README lists the names understood)";
    return run;
  }

  // Every row checked first, outside the step: nothing here writes.
  const store::Str<8> wants = elements::find_status_word(p, store::Str<8>(elements::kWants)).word.value_or(store::Str<8>());
  std::vector<Prepared> rows;
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    const platform::CsvRow& row = table.rows[i];
    if (std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return trimmed(f).empty(); })) continue;
    rows.push_back(check_row(p, columns, row, wants));
  }
  p.gFromHistory = 0;
  p.gLocFilled = 0;

  // The rows that passed, in one step with the session counters. The step may run again after
  // waiting for another station's hold: it starts from the rows as checked each time.
  std::string failure;
  bool session_full = false;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    auto fail = [&failure](frame::Step s) {
      failure = frame::failure_text(s);
      return s;
    };
    // The session's room as stored when the step begins; each row added takes one place, and a
    // row beyond it refuses the whole file, as the save of that row would.
    const std::optional<store::SessionRecord> session = frame::read_session_record(p, frame::current_session(p));
    if (!session) return fail(frame::failed(p.SESSION()));
    long room = elements::kMaxSessionCandidates - session->CandCount;
    session_full = false;
    frame::Step last = frame::written();
    for (Prepared& r : rows) {
      if (!r.passed) continue;
      r.report.outcome = RowOutcome::Added;
      r.refused_in_step.clear();
      const std::optional<bool> present = already_registered(p, r.record);
      if (!present) return fail(frame::failed(p.VICTIMS()));
      if (*present) {
        r.report.outcome = RowOutcome::Present;
        continue;
      }
      if (room <= 0) {
        session_full = true;
        return frame::refused();
      }
      p.HAM = r.record;
      if (!r.code_elements.empty()) {
        if (frame::Step s = place_in_slots(p, r.code_elements, r.refused_in_step); s.end != frame::StepEnd::Written) {
          return fail(s);
        }
        if (!r.refused_in_step.empty()) {
          r.report.outcome = RowOutcome::Refused;
          continue;
        }
      }
      if (r.new_place) {
        if (frame::Step s = places::add_place(p, *r.new_place); s.end != frame::StepEnd::Written) return fail(s);
      }
      --room;
      frame::Step s = candidates::add_new_candidate(p);
      if (s.end != frame::StepEnd::Written) return fail(s);
      last = std::move(s);
    }
    return last;
  }, options.step);
  if (end != frame::StepEnd::Written) {
    if (session_full) {
      run.error = "nothing was stored: " + std::string(elements::kNoMoreCandidates);
    } else {
      run.error = end == frame::StepEnd::Refused ? "the working files no longer hold the session; nothing was stored"
                                                 : "nothing was stored: " + failure;
    }
    return run;
  }
  run.ok = true;
  for (Prepared& r : rows) {
    if (!r.refused_in_step.empty()) r.report.reasons = {r.refused_in_step};
    switch (r.report.outcome) {
      case RowOutcome::Added: ++run.added; break;
      case RowOutcome::Present: ++run.present; break;
      case RowOutcome::Refused: ++run.refused; break;
    }
    run.rows.push_back(std::move(r.report));
  }
  // The report beside the input.
  run.report_file = report_path(path);
  exchange::TextLines lines;
  for (const std::string& line : report_lines(run)) lines.add(line);
  const std::string full = resolved(p, run.report_file);
  const std::size_t slash = full.rfind('/');
  run.report_error = exchange::write_whole_file(full.substr(0, slash), full.substr(slash + 1), lines.bytes());
  return run;
}

std::vector<std::string> report_lines(const Report& run) {
  std::vector<std::string> out;
  out.push_back(fmt::format(kReportHead, run.input, exchange::session_label(run.session)));
  if (!run.unused_columns.empty()) {
    std::string names;
    for (const std::string& c : run.unused_columns) names += (names.empty() ? "" : ", ") + c;
    out.push_back(fmt::format(kUnusedColumns, names));
  }
  const struct {
    RowOutcome outcome;
    std::string_view head;
    int count;
  } sections[] = {{RowOutcome::Refused, kRefusedHead, run.refused},
                  {RowOutcome::Present, kPresentHead, run.present},
                  {RowOutcome::Added, kAddedHead, run.added}};
  for (const auto& s : sections) {
    if (s.count == 0) continue;
    out.emplace_back();
    out.push_back(fmt::format(fmt::runtime(s.head), s.count));
    for (const RowReport& r : run.rows) {
      if (r.outcome != s.outcome) continue;
      // A candidate skipped as present is named only.
      const std::vector<std::string> none;
      const std::vector<std::string>& what = r.outcome == RowOutcome::Refused ? r.reasons
                                             : r.outcome == RowOutcome::Added ? r.notes
                                                                              : none;
      std::string line = fmt::format(kRowLine, r.line, r.name);
      for (std::size_t i = 0; i < what.size(); ++i) line += (i == 0 ? ": " : "; ") + what[i];
      out.push_back(line);
    }
  }
  out.emplace_back();
  out.push_back(fmt::format(kCounts, run.added, run.present, run.refused));
  return out;
}

// ---- the menu item ----

void PREREGFILE(frame::Program& p) {
  store::Str<80> file;
  frame::FormDef f;
  f.record = false;
  f.rows = 7;
  f.cols = 62;
  f.title = kTitle;
  f.help = "PREREG";
  f.fields = {{.name = "File", .label = {kFileLabel, 4, 4}, .at = {4, 14}, .binding = frame::text_field(file, 46)}};
  // Enter registers the file; the screen closes once the report has been read, otherwise the
  // cursor is back on the name.
  f.before_write = [&file](frame::Form& form) -> frame::Step {
    frame::Program& q = form.p;
    if (file.blank()) return frame::refused();
    const Report run = register_file(q, std::string(file.trimmed()), {.step = {.working_files = frame::WorkingFiles::Checked}});
    if (!run.ok) {
      return frame::refused([why = run.error](frame::Program& r) { frame::show_notice(r, why); });
    }
    std::vector<std::string> lines = report_lines(run);
    lines.emplace_back();
    lines.push_back(run.report_error.empty() ? fmt::format(kReportWritten, run.report_file)
                                             : fmt::format(kReportNotWritten, run.report_error));
    frame::show_text(q, kReportTitle, std::move(lines));
    return frame::written();
  };
  (void)frame::run_form(p, f, frame::Action::Change);
}

}  // namespace koba::prereg
