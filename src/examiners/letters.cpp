/*
 * Builds the mail-merge data files from the examiner, attendance and candidate files, and runs the
 * two dialogs that ask for the dates they carry. The dialog fields are bound to the program's
 * globals, so a writer picked from the bar takes only the Program and finds its dates there. Each
 * writer opens a MergeJob, walks or looks up its records, passes plain values to MergeFile and
 * ends with finish(), which reports the count. Separators and quoting are settled in MergeFile
 * alone.
 */
#include "examiners/letters.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "callsigns/names.h"
#include "frame/form.h"
#include "frame/messages.h"
#include "frame/printer_setup.h"
#include "frame/printing.h"
#include "frame/session_record.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "platform/text.h"
#include "print/document.h"

namespace koba::examiners {

using frame::Form;
using frame::Leave;
using frame::Program;

namespace {

// Indexed from 0 while calendar months count from 1, so long_date takes entry 6 - 1 for June.
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Monday comes first because platform::weekday is used here as 1 for Monday up to 7 for Sunday;
// weekday_and_date subtracts 1.
constexpr const char* kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The names of the written elements 2, 3A, 3B, 4A, 4B, and the code speeds of 1A, 1B, 1C.
constexpr const char* kWrittenNames[] = {"Novice", "Technician", "General", "Advanced", "Amateur Extra"};
// In the order of the first three element values, so passed_phrase uses one index for both arrays.
constexpr const char* kCodeSpeeds[] = {"5", "13", "20"};

// One record after another into a mail-merge file, with the separators of the REPORTS control
// file (see letters.h).
class MergeFile {
 public:
  // The separators are trimmed once, here: a comma and a blank become a comma, and a separator of
  // blanks alone becomes empty, so that the values run together. The strings are copies, but the
  // file is only referred to and must outlive this object.
  MergeFile(print::TextFile& file, std::string_view field_sep, std::string_view record_sep)
      : file_(file), field_sep_(platform::trim_right(field_sep)), record_sep_(platform::trim_right(record_sep)) {}

  // A record of the values.
  void record(const std::vector<std::string>& values) {
    // Nothing checks the number of values against the names row; the caller must pass them in the
    // same order and number.
    write(values);
    ++records_;
  }
  // The row of field names, written as a record is (and not counted as one).
  void names(const std::vector<std::string>& fields) { write(fields); }
  [[nodiscard]] int records() const { return records_; }

 private:
  // Values collect in line_ until a carriage-return separator or the end of the record writes it
  // out. Values a and b with separators ; and | give the one line a;b| while carriage returns for
  // both give two lines, a and b.
  void write(const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Each value is quoted before its separator is added, so the separators added here stay
      // outside the quotes.
      line_ += harmless(values[i]);
      // The last value is followed by the record separator only, never by a field separator.
      const bool last = i + 1 == values.size();
      if (!last) {
        if (carriage_return(field_sep_)) {
          flush();
        } else {
          line_ += field_sep_;
        }
      }
    }
    // A carriage return adds no character here, because the flush below ends the line anyway.
    if (!carriage_return(record_sep_)) line_ += record_sep_;
    flush();
  }
  // Only a separator that is exactly one carriage return counts; a longer one that contains it is
  // written as text.
  static bool carriage_return(std::string_view sep) { return sep == "\r"; }
  // A value that holds a separator, a double quote or a line break is put in double quotes (a
  // quote inside it doubled), as mail-merge data sources read it, so that the fields never shift.
  std::string harmless(std::string value) const {
    // Trimmed before the tests, so that no padding ends up inside the closing quote.
    value.resize(platform::trim_right(value).size());
    // An empty separator must be ruled out, since find reports an empty string in every value and
    // all of them would be quoted. A carriage return is left to the line-break test below.
    auto holds = [&value](std::string_view sep) {
      return !sep.empty() && !carriage_return(sep) && value.find(sep) != std::string::npos;
    };
    if (!holds(field_sep_) && !holds(record_sep_) && value.find_first_of("\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    // JIM "RED" comes out as "JIM ""RED""", the outer pair being added around the doubled inner
    // ones.
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  }
  // An empty line is passed on too, so with carriage returns between fields an empty value still
  // takes its own line and the later fields keep their places.
  void flush() {
    file_.line(platform::trim_right(line_));
    line_.clear();
  }

  print::TextFile& file_;
  std::string field_sep_, record_sep_;
  // Empty between records, because write always ends with a flush.
  std::string line_;
  int records_ = 0;
};

// The ZIP is stored as a number and gets its leading zeros back here: 6111 becomes 06111.
std::string city_state_zip(std::string_view city, std::string_view state, store::Long zip) {
  return std::string(city) + " " + std::string(state) + " " + fmt::format("{:05d}", zip);
}

// The fields of the examiner's record of the invitation and examiner thank-you files, and of
// the candidate's record of the candidate thank-you file, as their names row names them.
const std::vector<std::string> kExaminerFields = {"LastDate", "NextExam", "AnswerBy", "FullName",
                                                  "Call",     "Address",  "CityStateZip", "FirstName"};
// The order must match the values that THANKSVICTIM passes to record(). The first eight entries
// line up with the examiner's fields, with ExamDate in the place of LastDate.
const std::vector<std::string> kCandidateFields = {"ExamDate",  "NextExam", "AnswerBy", "FullName",
                                                   "Call",      "Address",  "CityStateZip", "FirstName",
                                                   "OldClass",  "NewClass", "Passed",   "Upgrade"};

// The examiner's record; `first` is field 1.
void examiner_record(MergeFile& out, const Program& p, const store::ExaminerRecord& e, store::Long first) {
  // The order must match kExaminerFields: a value added, dropped or moved here needs the same
  // change there, or the names row labels the wrong columns. The deadline is the examiners' own,
  // gVeRsvpDate.
  out.record({long_date(first), weekday_and_date(p.gNextExamDate), weekday_and_date(p.gVeRsvpDate),
              callsigns::full_name(e), e.Call.str(), e.Address.str(),
              city_state_zip(e.City.trimmed(), e.State.trimmed(), e.Zip), e.FirstName.str()});
}

// The mail-merge file, named in the data folder and made afresh, with the REPORTS separators
// and, when its control file asks for them, a first row of the field names. Its notice counts
// the records written.
struct MergeJob {
  // Members are initialised in the order of declaration, and the constructor relies on it: the
  // separators are read first, text needs the output of job, and merge keeps a reference to text
  // and takes the separators. Moving a member would use another before it exists.
  std::pair<std::string, std::string> separators;
  frame::PrintJob job;
  print::TextFile text;
  MergeFile merge;
  std::string name;
  MergeJob(Program& p, std::string_view file, const std::vector<std::string>& fields)
      : separators(separators_of(p)),
        job(p, file),
        text(job.output()),
        merge(text, separators.first, separators.second),
        name(file) {
    // Written through names(), so a file with this row and three records still reports 3 records.
    if (p.field_names) merge.names(fields);
  }
  // Static because it runs while the first member is being initialised, before the rest of the
  // object exists.
  static std::pair<std::string, std::string> separators_of(Program& p) {
    // Must come before the two reads below, which are meant to get the separators of REPORTS and
    // not those of a device set up earlier.
    frame::SETDEVICE(p, "REPORTS");
    return {std::string(p.gFieldSep.view()), std::string(p.gRecordSep.view())};
  }
  // Writes the file; its notice counts the records.
  void finish() {
    // The count is final only now, so finish() has to be called after the last record. An empty
    // selection reports "0 records", a single one "1 record".
    const int records = merge.records();
    job.tell_instead(fmt::format("{}: {} record{}", name, records, records == 1 ? "" : "s"));
    (void)job.finish();
  }
};

// The calls of the examiners at the last exam: from the working file while it is this station's
// current session (its list is kept there until the merge), otherwise from its session record.
std::vector<store::Call> last_exam_examiners(Program& p, const store::SessionRecord& last_exam) {
  std::vector<store::Call> calls;
  std::optional<frame::SessionId> held;
  // Date and letter are compared together, as the letter tells apart sessions of the same date.
  const bool current = last_exam.Date == p.gSesDate && last_exam.Letter == p.gSesLetter;
  // Matching the current session is not enough: the working files must also be reported current,
  // with a session held. Otherwise the names come from the session record below.
  if (current && frame::working_files_current(p, held) && held) {
    store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
    // Lowest values and a set on key 1 place the walk ahead of the first record, so next() goes
    // through the whole file in key order. The other walks in these functions start the same way.
    examiner.file.clear(store::Fill::Lowest);
    examiner.file.set(1);
    while (examiner.file.next()) calls.push_back(examiner.record.Call);
    return calls;
  }
  // The loop stops at 50 names even if the stored count is higher, which bounds the index into
  // VeCall.
  for (int i = 0; i < last_exam.VeCount && i < 50; ++i) calls.push_back(last_exam.VeCall[static_cast<std::size_t>(i)]);
  return calls;
}

// A dialog of date fields and a choice of lines below them: the fields are filled in, then the
// bar chooses a line (Enter runs it, Esc goes back to the fields), and afterwards the dialog
// starts again at its first field. Esc on the first field or Ctrl-Esc leaves.
struct Choice {
  // Position within the dialog box, as for the form's own texts.
  int row, col;
  const char* text;
  // Takes nothing but the Program: what the user entered reaches the function through the globals
  // the fields are bound to.
  void (*run)(Program&);
};

// The form is taken by value because it is changed here before use.
void run_dialog(Program& p, frame::FormDef form, const std::vector<Choice>& choices) {
  // The choices join the form's texts, so they are already visible while the fields are being
  // filled in.
  for (const auto& c : choices) form.texts.push_back({c.row, c.col, c.text});
  // The fields belong to globals, not to a record of a file.
  form.record = false;
  for (;;) {
    if (frame::run_form(p, form, frame::Action::Change) != frame::Ended::Done) return;
    // The same box again, now with the bar over the choices.
    const screen::Rect r{form.top, form.left, form.rows, form.cols};
    // Lives to the end of this turn of the loop, so it is still there while the chosen function
    // runs below.
    screen::Window w(p.screen(), r, screen::kMenuAttr, screen::Frame::Double);
    w.put(form.title_row, form.title_col, form.title);
    for (const auto& t : form.texts) w.put(t.row, t.col, t.text);
    for (const auto& f : form.fields) {
      // Row 0 stands for a field without a label.
      if (f.label.row > 0) w.put(f.label.row, f.label.col, f.label.text);
      // Formatted from the bound variable, so the box shows the values just entered, including
      // deadlines filled in by a check.
      w.put(f.at.row, f.at.col, f.binding.format());
    }
    int bar = 0;
    const int n = static_cast<int>(choices.size());
    bool chosen = false, back = false;
    while (!chosen && !back) {
      // All choices are drawn again after each key, which also takes the bar off the line it has
      // left.
      for (int i = 0; i < n; ++i) {
        const Choice& c = choices[static_cast<std::size_t>(i)];
        w.put(c.row, c.col, c.text, i == bar ? screen::kBarAttr : screen::kMenuAttr);
      }
      const screen::Key k = p.read_key();
      switch (k.code) {
        case screen::Key::Up:
        // Adding n first keeps the result from going negative: with four choices, Up on the first
        // gives (0 + 4 - 1) % 4 = 3, the last.
        case screen::Key::BackTab: bar = (bar + n - 1) % n; break;
        case screen::Key::Down:
        case screen::Key::Tab: bar = (bar + 1) % n; break;
        case screen::Key::Enter:
        case screen::Key::CtrlEnter: chosen = true; break;
        // Ends the inner loop with nothing chosen, so the outer loop opens the fields again;
        // Ctrl-Esc below leaves the dialog altogether.
        case screen::Key::Esc: back = true; break;
        case screen::Key::CtrlEsc: return;
        default: p.beep();
      }
    }
    if (chosen) choices[static_cast<std::size_t>(bar)].run(p);
  }
}

}  // namespace

std::string long_date(store::Long day) {
  if (day == 0) return {};
  const platform::Ymd d = platform::ymd_from_day(day);
  return fmt::format("{} {}, {}", kMonthNames[d.month - 1], d.day, d.year);
}

std::string weekday_and_date(store::Long day) {
  if (day == 0) return {};
  return std::string(kDayNames[platform::weekday(day) - 1]) + ", " + long_date(day);
}

// Entries 0 to 2 are the code elements and 3 to 7 the written ones. The two parts are built
// separately and joined at the end, so either may be missing.
std::string passed_phrase(const std::array<store::Str<8>, 8>& elements) {
  std::string code;
  // Stops at the first code element passed, so only one speed is named: with entries 0 and 1 both
  // "Pass" the phrase says 5 WPM.
  for (int i = 0; i < 3 && code.empty(); ++i) {
    if (elements[static_cast<std::size_t>(i)] == "Pass") code = std::string(kCodeSpeeds[i]) + " WPM code";
  }
  std::vector<std::string> written;
  for (int i = 0; i < 5; ++i) {
    if (elements[static_cast<std::size_t>(i + 3)] == "Pass") written.emplace_back(kWrittenNames[i]);
  }
  std::string names;
  for (std::size_t i = 0; i < written.size(); ++i) {
    // For three names the second is preceded by a comma and the last by "and", without a comma
    // before it: Novice, Technician and General.
    if (i > 0) names += i + 1 == written.size() ? " and " : ", ";
    names += written[i];
  }
  if (!names.empty()) names += " written";
  if (code.empty() && names.empty()) return {};
  // With only one part present the other is empty, so plain joining gives that part alone.
  std::string phrase = !code.empty() && !names.empty() ? code + ", and the " + names : code + names;
  // Only the written elements decide the plural: a code and one written element still end in
  // "element".
  return phrase + " element" + (written.size() > 1 ? "s" : "");
}

int VALIDEXAM(Program& p) {
  // Only whether the record exists matters here; its contents are dropped.
  if (frame::read_session_record(p, {p.gLastExamDate, p.gLastExamLetter})) return 1;
  frame::ERRPROC(p, frame::Msg::InvalidSession);
  return 0;
}

void SETRSVP(Program& p) {
  // Without a next exam date the deadlines stay as they are instead of being counted back from day
  // 0.
  if (p.gNextExamDate == 0) return;
  // Dates are day numbers, so subtracting crosses month ends: for June 17, 1995 this gives May 27,
  // and the examiners' deadline below June 10.
  p.gCandRsvpDate = p.gNextExamDate - 21;
  p.gVeRsvpDate = p.gNextExamDate - 7;
}

void INVITEVE(Program& p, Invite selection) {
  store::SessionRecord last_exam;
  if (const auto stored = frame::read_session_record(p, {p.gLastExamDate, p.gLastExamLetter})) {
    last_exam = *stored;
  } else {
    // Without a stored record the key is still filled in, so that last_exam_examiners can
    // recognise the current session and read its working file.
    last_exam.Date = p.gLastExamDate;
    last_exam.Letter = p.gLastExamLetter;
  }
  (void)frame::read_current_session(p);
  // Collected once, before the walk, and then searched for each examiner.
  const std::vector<store::Call> attendees = last_exam_examiners(p, last_exam);
  auto attended = [&](const store::Call& call) {
    for (const auto& c : attendees) {
      if (c == call) return true;
    }
    return false;
  };
  // Opened before anyone is selected, so a selection that matches nobody still replaces the
  // earlier file.
  MergeJob job(p, kInviteFile, kExaminerFields);
  store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
  // Refers to the record that next() refills, so it shows the current examiner at each step.
  const store::ExaminerRecord& e = examiner.record;
  examiner.file.clear(store::Fill::Lowest);
  examiner.file.set(1);
  while (examiner.file.next()) {
    const bool regular = e.Notify == "Y";
    bool wanted = true;
    switch (selection) {
      case Invite::RegularsAndLastExam: wanted = regular || attended(e.Call); break;
      case Invite::RegularsOnly: wanted = regular; break;
      case Invite::LastExamOnly: wanted = attended(e.Call); break;
      // Leaves wanted at its initial true.
      case Invite::Everyone: break;
    }
    // LastDate is the examiner's own last session, whichever exam was entered in the dialog; 0
    // gives an empty field.
    if (wanted) examiner_record(job.merge, p, e, e.LastSesDate);
  }
  job.finish();
}

// One function for each selection, because a dialog choice holds a plain function that takes only
// the Program.
void INVITEVE1(Program& p) { INVITEVE(p, Invite::RegularsAndLastExam); }
void INVITEVE2(Program& p) { INVITEVE(p, Invite::RegularsOnly); }
void INVITEVE3(Program& p) { INVITEVE(p, Invite::LastExamOnly); }
void INVITEVE4(Program& p) { INVITEVE(p, Invite::Everyone); }

void THANKSVE(Program& p) {
  MergeJob job(p, kExaminerThanksFile, kExaminerFields);
  std::vector<store::AttendRecord> attending;
  {
    // The attendance list is read to its end in a scope of its own, so this file object is gone
    // before the examiner file is opened.
    store::OwnRecord<store::AttendRecord> a(p.store, store::FileId::AttVe);
    a.file.clear(store::Fill::Lowest);
    a.file.set(1);
    while (a.file.next()) attending.push_back(a.record);
  }
  store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
  for (const auto& a : attending) {
    // A fresh record for each lookup, with only the call filled in as the value for key 1, so
    // nothing of the previous examiner carries over.
    examiner.record = store::ExaminerRecord{};
    examiner.record.Call = a.Call;
    // After a failed lookup the record is built again, so the output does not depend on what get
    // left in it.
    if (!examiner.file.get(1)) {
      examiner.record = store::ExaminerRecord{};  // not registered: its call only
      examiner.record.Call = a.Call;
    }
    // The date comes from the attendance record, not from the examiner's LastSesDate, which may
    // hold another session or 0.
    examiner_record(job.merge, p, examiner.record, a.SesDate);
  }
  job.finish();
}

void THANKSVICTIM(Program& p) {
  MergeJob job(p, kCandidateThanksFile, kCandidateFields);
  MergeFile& out = job.merge;
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  const store::CandidateRecord& c = candidate.record;
  candidate.file.clear(store::Fill::Lowest);
  candidate.file.set(1);
  while (candidate.file.next()) {
    p.gNewEl = c.Elements;
    // The last field is filled only when the effective class differs from the class held and a new
    // class was given. None to Novice gives Novice; a Novice whose NewClass is "None" gives an
    // empty field.
    const bool upgraded = !(c.EffClass == c.Class) && !(c.NewClass == "None");
    // In the order of kCandidateFields, and with the candidates' own deadline, gCandRsvpDate.
    out.record({long_date(c.SesDate), weekday_and_date(p.gNextExamDate), weekday_and_date(p.gCandRsvpDate),
                callsigns::full_name(c), c.Call.str(), c.Address.str(),
                city_state_zip(c.City.trimmed(), c.State.trimmed(), c.Zip), c.FirstName.str(),
                callsigns::long_class_name(c.Class.view()), callsigns::long_class_name(c.NewClass.view()),
                passed_phrase(c.Elements), upgraded ? c.EffClass.str() : std::string()});
  }
  job.finish();
}

void VECOMEPLEASE(Program& p) {
  frame::FormDef d;
  d.top = 3;
  d.left = 15;
  d.rows = 18;
  d.cols = 48;
  d.title = "Generate VE Invite List";
  d.title_col = 8;
  d.help = "VECOMEPLEASE";
  // The session is checked on leaving the letter, when both halves of its key are entered, and a
  // failure goes back to the date. Leaving the next exam date works out the deadline again, so the
  // deadline field comes after it: a date typed there holds until the next exam date is passed
  // once more.
  d.fields = {
      {.name = "LastExamDate", .label = {"Last Exam Date:", 4, 8}, .at = {4, 24}, .binding = frame::date_field(p.gLastExamDate)},
      {.name = "LastExamLetter", .label = {":", 4, 32}, .at = {4, 33},
       .binding = frame::text_field(p.gLastExamLetter, 1, frame::Case::Upper),
       .check = [](Form& f) { return VALIDEXAM(f.p) == 1 ? Leave::next() : Leave::go("LastExamDate"); }},
      {.name = "NextExamDate", .label = {"Next Exam Date:", 5, 8}, .at = {5, 24}, .binding = frame::date_field(p.gNextExamDate),
       .check = [](Form& f) {
         SETRSVP(f.p);
         return Leave::next();
       }},
      {.name = "VeRsvpDate", .label = {"VE RSVP Date  :", 6, 8}, .at = {6, 24}, .binding = frame::date_field(p.gVeRsvpDate)},
  };
  run_dialog(p, d,
             {{9, 4, " Regulars + Last Exam Attendees ", INVITEVE1},
              {11, 12, " Regulars Only ", INVITEVE2},
              {13, 7, " Last Exam Attendees Only ", INVITEVE3},
              {15, 15, " All VE's ", INVITEVE4}});
}

void THANKYOUS(Program& p) {
  frame::FormDef d;
  d.top = 3;
  d.left = 15;
  d.rows = 15;
  d.cols = 48;
  d.title = "Generate Thank You Lists";
  d.title_col = 8;
  d.help = "THANKYOUS";
  // The session is plain text, not a field: the lists are made from the working files, so there is
  // no other session to pick.
  d.texts = {{4, 10, "Exam Date     :"}, {4, 26, platform::format_date_short(p.gSesDate)}, {4, 35, p.gSesLetter.str()}};
  d.fields = {
      {.name = "NextExamDate", .label = {"Next Exam Date  :", 5, 8}, .at = {5, 26}, .binding = frame::date_field(p.gNextExamDate),
       .check = [](Form& f) {
         // Sets both deadlines, which the two fields below then show and let the user change.
         SETRSVP(f.p);
         return Leave::next();
       }},
      {.name = "VeRsvpDate", .label = {"VE RSVP date    :", 6, 8}, .at = {6, 26}, .binding = frame::date_field(p.gVeRsvpDate)},
      {.name = "CandRsvpDate", .label = {"Candidate RSVP Date:", 7, 5}, .at = {7, 26},
       .binding = frame::date_field(p.gCandRsvpDate)},
  };
  run_dialog(p, d, {{10, 11, " Generate VE List ", THANKSVE}, {12, 7, " Generate Candidate List ", THANKSVICTIM}});
}

}  // namespace koba::examiners
