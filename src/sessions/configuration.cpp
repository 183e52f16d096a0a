/*
 * Lets the user list, add, change, delete and choose the configurations in DEFAULTS.DAT, and set
 * the program's date and time. GETDEFAULTS runs the list, whose updates go to SETDEFAULTS; that
 * runs the forms on the list's own record and then has make_active mark the configuration. The
 * form pages nest: the after_write of one page opens the next, so the first returns after the
 * later ones. The active configuration is held both as a flag in the file and as a record number
 * in gDefPtr, which make_active moves only once the flags are written. SHOWDT stands apart and
 * works on the clock.
 */
#include "sessions/configuration.h"

#include <algorithm>
#include <ctime>

#include "callsigns/callsign.h"
#include "examiners/vec_list.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/dates.h"
#include "platform/text.h"
#include "print/spooler.h"

namespace koba::sessions {

using frame::FieldDef;
using frame::Form;
using frame::Leave;
using frame::Program;
using screen::Key;

namespace {

// Runs the next page of the form on the record d just written, as a change. When it is abandoned
// the page before continues as a change, on its last field.
std::string chain_to(Form& f, store::DefaultsRecord& d,
                     frame::Ended (*next_page)(Program&, store::DefaultsRecord&, frame::Action)) {
  if (f.request() == frame::Action::Delete) return {};  // a delete ends after the first page
  // The next page runs inside this page's after_write, so this form is still open beneath it. An
  // empty name lets this page end too.
  if (next_page(f.p, d, frame::Action::Change) == frame::Ended::Done) return {};
  // A field name keeps this page open on that field: VE610_3 on the first page, BackupCommand on
  // the second.
  return f.def.fields.back().name;
}

std::vector<std::string> yes_no() { return {"Y", "N"}; }

// A page of the configuration form: a form on DEFAULTS.DAT.
frame::FormDef page(const char* title, int rows, int cols, int message_row, int message_col, const char* help) {
  frame::FormDef f;
  f.file = store::FileId::Defaults;
  f.rows = rows;
  f.cols = cols;
  f.title = title;
  f.message_row = message_row;
  f.message_col = message_col;
  f.help = help;
  return f;
}

}  // namespace

// ---- page 1: box 20 x 53 "Session Defaults", message line row 19 col 13 ----
frame::FormDef session_defaults_page(store::DefaultsRecord& d) {
  // The fields are bound to d and the functions capture it by reference, so d must outlive the
  // returned definition.
  frame::FormDef f = page("Session Defaults", 20, 53, 19, 13, "SESDEFS");
  using frame::Case;
  // Config is checked against key 1, the same key the selection list runs on. In the check of Vec
  // the first function copies d.Vec into VEC.Name and the second copies VEC.Name back into d.Vec.
  f.fields = {
      {.name = "Config", .label = {"Configuration   :", 4, 2}, .at = {4, 20}, .binding = frame::text_field(d.Config), .check = frame::unique_key_check(1)},
      {.name = "City", .label = {"Location        :", 6, 2}, .at = {6, 20}, .binding = frame::text_field(d.City, 24)},
      {.name = "State", .label = {",", 6, 45}, .at = {6, 46}, .binding = frame::text_field(d.State, 2, Case::Upper)},
      {.name = "Sponsor", .label = {"Sponsor         :", 7, 2}, .at = {7, 20}, .binding = frame::text_field(d.Sponsor)},
      {.name = "Vec", .label = {"Sponsoring VEC  :", 8, 2}, .at = {8, 20}, .binding = frame::text_field(d.Vec), .check = frame::lookup_check(
           store::FileId::VecList, 1, [&d](Program& q) { q.VEC.Name = d.Vec.view(); },
           [&d](Program& q) { d.Vec = q.VEC.Name.view(); }, examiners::VECLIST)},
      {.name = "CallDistrict", .label = {"Call District   :", 9, 2}, .at = {9, 20}, .binding = frame::text_field(d.CallDistrict, 2, Case::Upper), .check = callsigns::call_area_check(d.CallDistrict)},
      {.name = "Fee", .label = {"Session Fee     :", 9, 28}, .at = {9, 46}, .binding = frame::money_field(d.Fee, frame::kAmountWidth)},
      {.name = "Liaison", .label = {"Liaison         :", 10, 2}, .at = {10, 20}, .binding = frame::text_field(d.Liaison, 6, Case::Upper), .check = callsigns::call_sign_check(d.Liaison), .help = "LIAISON"},
      {.name = "Retained", .label = {"Amount Retained :", 10, 28}, .at = {10, 46}, .binding = frame::money_field(d.Retained, frame::kAmountWidth)},
      {.name = "SlotMax", .label = {"Maximum # of candidates per Code slot    :", 12, 2}, .at = {12, 45}, .binding = frame::number_field(d.SlotMax, 2)},
      {.name = "SlotInterval", .label = {"Default time interval between Code slots :", 13, 2}, .at = {13, 45}, .binding = frame::time_field(d.SlotInterval, false)},
      {.name = "SeqMax", .label = {"Sequence Number Maximum :", 14, 2}, .at = {14, 28}, .binding = frame::number_field(d.SeqMax, 3), .help = "SEQWRAP "},
      {.name = "CsceVE1", .label = {"CSCE VE's   :", 16, 3}, .at = {16, 17}, .binding = frame::text_field(d.CsceVE1, 6, Case::Upper), .check = callsigns::call_sign_check(d.CsceVE1)},
      {.name = "CsceVE2", .at = {16, 24}, .binding = frame::text_field(d.CsceVE2, 6, Case::Upper), .check = callsigns::call_sign_check(d.CsceVE2)},
      {.name = "CsceVE3", .at = {16, 31}, .binding = frame::text_field(d.CsceVE3, 6, Case::Upper), .check = callsigns::call_sign_check(d.CsceVE3)},
      {.name = "VE610_1", .label = {"610  VE's   :", 17, 3}, .at = {17, 17}, .binding = frame::text_field(d.VE610_1, 6, Case::Upper), .check = callsigns::call_sign_check(d.VE610_1)},
      {.name = "VE610_2", .at = {17, 24}, .binding = frame::text_field(d.VE610_2, 6, Case::Upper), .check = callsigns::call_sign_check(d.VE610_2)},
      {.name = "VE610_3", .at = {17, 31}, .binding = frame::text_field(d.VE610_3, 6, Case::Upper), .check = callsigns::call_sign_check(d.VE610_3)},
  };
  // Page 2 opens only after this page's record has been written, so it can work on it as a change,
  // even when page 1 added it.
  f.after_write = [&d](Form& form) { return chain_to(form, d, SESOPTS); };
  return f;
}

// ---- page 2: box 20 x 53 "Session Options" ----
frame::FormDef session_options_page(store::DefaultsRecord& d) {
  frame::FormDef f = page("Session Options", 20, 53, 19, 13, "SESOPTS");
  f.texts = {{4, 3, "Configuration   :"}};
  struct Option {
    const char* name;
    const char* label;
    store::Flag* flag;
  };
  // The flag pointers lead into d, so the fields made from them edit the record itself. The table
  // may go when the function returns, since names and labels are literals.
  const Option options[] = {
      {"UseLastVEs", "Use Last VE's on Signature fields       :", &d.UseLastVEs},
      {"RequireAddress", "Require Full Address At Registration    :", &d.RequireAddress},
      {"FillFromCall", "Fill in Candidate Record from Callsign  :", &d.FillFromCall},
      {"FillFromName", "Fill in Candidate Record from Name      :", &d.FillFromName},
      {"FillFromCity", "Fill in City, State, Zip from City      :", &d.FillFromCity},
      {"FillFromZip", "Fill in City, State, Zip from Zip       :", &d.FillFromZip},
      {"AddNewCities", "Add New Cities from Candidate Record    :", &d.AddNewCities},
      {"AutoPrintCsce", "Automatically print CSCE when done      :", &d.AutoPrintCsce},
      {"AutoPrint610", "Automatically print 610  when done      :", &d.AutoPrint610},
      {"CloseSlotsPast", "Close Code Slots when time is past      :", &d.CloseSlotsPast},
  };
  // The ten options take rows 6 to 15, and the backup interval and command below are fixed on rows
  // 16 and 17. Another option would land on row 16 and needs those two moved.
  int row = 6;
  for (const Option& o : options) {
    // The columns 47 and 49 go with Y and N in the order yes_no lists them.
    f.fields.push_back({.name = o.name, .label = {o.label, row, 3}, .at = {row, 44},
                        .binding = frame::choice_field(*o.flag, yes_no(), {47, 49}, 1)});
    ++row;
  }
  f.fields.push_back({.name = "BackupInterval", .label = {"Backup Interval                         :", 16, 3},
                      .at = {16, 44}, .binding = frame::time_field(d.BackupInterval, true)});
  f.fields.push_back({.name = "BackupCommand", .label = {"Backup command  :", 17, 3}, .at = {17, 20},
                      .binding = frame::text_field(d.BackupCommand)});
  // The name is drawn as plain text, not as a field, so it can be changed only on page 1.
  f.draw_extra = [&d](Form& form) { form.window().put(4, 21, d.Config.str()); };
  f.after_write = [&d](Form& form) { return chain_to(form, d, LPTOPTS); };
  return f;
}

// ---- page 3: box 17 x 72 "Printer Defaults" ----
namespace {

std::vector<std::string> output_choices(std::string_view file, const std::vector<std::string>& queues,
                                        std::string_view current) {
  // The order matters: the eight ports and the text file after them match, one for one, the nine
  // columns in printer_defaults_page. Further choices belong behind them.
  std::vector<std::string> choices = {"PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"};
  choices.emplace_back(file);
  // The PDF takes the text file's name up to its last dot: CSCE.TXT gives CSCE.PDF.
  std::string pdf(file.substr(0, file.rfind('.')));
  choices.push_back(pdf + ".PDF");
  for (const std::string& q : queues) choices.push_back(print::queue_port(q));
  // An output chosen before stays offered, so that a change of another field keeps it.
  const std::string kept(platform::trim_right(current));
  // A blank output adds nothing, and one already in the list is not added twice. Anything else,
  // such as a queue that is no longer found, goes last.
  if (!kept.empty() && std::find(choices.begin(), choices.end(), kept) == choices.end()) choices.push_back(kept);
  return choices;
}

std::string queues_text(const std::vector<std::string>& queues) {
  if (queues.empty()) return std::string(kNoQueues);
  std::string text(kQueuesFound);
  // The first queue follows the heading after a blank, later ones after a comma: two queues read
  // as heading, first, comma, second.
  for (std::size_t i = 0; i < queues.size(); ++i) text += (i == 0 ? " " : ", ") + print::queue_port(queues[i]);
  return text;
}

}  // namespace

frame::FormDef printer_defaults_page(store::DefaultsRecord& d, const std::vector<std::string>& queues) {
  frame::FormDef f = page("Printer Defaults", 17, 72, 16, 22, "LPTOPTS");
  f.texts = {{4, 3, "Configuration Name  :"}};
  // The ports and the text file are listed beside the field; the PDF and the queues are the
  // choices past them, named on row 15.
  const std::vector<int> cols = {21, 25, 30, 35, 40, 45, 50, 55, 60};
  // Only the line on the screen is cut to the width; the choices below still hold every queue.
  f.texts.push_back({15, 3, queues_text(queues).substr(0, kQueuesWidth)});
  // Each port field gets a list of its own, as the file names and the output kept from before
  // differ. The lists are strings of their own, so queues is needed only while this function runs.
  auto choices = [&queues](std::string_view file, const store::Str<12>& current) {
    return output_choices(file, queues, current.view());
  };
  f.fields = {
      {.name = "CtlCsce", .label = {"CSCE Printer control file   :", 6, 3}, .at = {6, 32}, .binding = frame::text_field(d.CtlCsce, 12, frame::Case::Upper)},
      {.name = "PortCsce", .label = {"Port:", 7, 2}, .at = {7, 8}, .binding = frame::choice_field(d.PortCsce, choices("CSCE.TXT", d.PortCsce), cols, 12)},
      {.name = "CtlReport", .label = {"Report Printer control file :", 9, 3}, .at = {9, 32}, .binding = frame::text_field(d.CtlReport, 12, frame::Case::Upper)},
      {.name = "PortReport", .label = {"Port:", 10, 2}, .at = {10, 8}, .binding = frame::choice_field(d.PortReport, choices("REPORTS.TXT", d.PortReport), cols, 12)},
      {.name = "Ctl610", .label = {"FCC 610 Printer control file:", 12, 3}, .at = {12, 32}, .binding = frame::text_field(d.Ctl610, 12, frame::Case::Upper)},
      {.name = "Port610", .label = {"Port:", 13, 2}, .at = {13, 8}, .binding = frame::choice_field(d.Port610, choices("FCC610.TXT", d.Port610), cols, 12)},
  };
  f.draw_extra = [&d](Form& form) { form.window().put(4, 25, d.Config.str()); };
  return f;
}

frame::Ended SESDEFS(Program& p, store::DefaultsRecord& d, frame::Action request) {
  const frame::FormDef f = session_defaults_page(d);
  return frame::run_form(p, f, request);
}
frame::Ended SESOPTS(Program& p, store::DefaultsRecord& d, frame::Action request) {
  const frame::FormDef f = session_options_page(d);
  return frame::run_form(p, f, request);
}
frame::Ended LPTOPTS(Program& p, store::DefaultsRecord& d, frame::Action request) {
  // The queues are asked for each time the page opens. Their list is a temporary that ends with
  // this statement, which is enough because the definition keeps no reference to it.
  const frame::FormDef f = printer_defaults_page(d, print::spooler_queues(p.runner, p.ports.spooler));
  return frame::run_form(p, f, request);
}

// Makes the configuration last read active, in one step under the file's lock.
bool make_active(Program& p) {
  // The record chosen is wherever DEFAULTS stands now, so a caller must have read or written the
  // wanted record last. The number is taken before the step starts going through the file.
  const store::RecNo chosen = p.DEFAULTS().recno();
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    // The step reads into a record of its own, so that the loop over the file does not overwrite
    // the record the list and forms are using.
    store::OwnRecord<store::DefaultsRecord> configuration(p.store, store::FileId::Defaults);
    store::RecordFile& defaults = configuration.file;
    // The lock is not waited for: if it cannot be had, the step fails before any record is
    // changed.
    if (!defaults.lock(store::Wait::No)) return frame::failed(defaults);
    // Every record another station left marked goes back to 0 too, so that one stays active.
    frame::Step s = frame::written();
    // The flags of the others are cleared first and the chosen one is set last. With record 1
    // active and record 3 chosen, 1 is rewritten with 0, 2 is left alone, and 3 is then read and
    // written with 1.
    defaults.set_physical();
    while (s.end == frame::StepEnd::Written && defaults.next()) {
      // Records already at 0 are not written again, and the chosen one is left to the step after
      // the loop.
      if (configuration.record.Active != 0 && defaults.recno() != chosen) {
        configuration.record.Active = 0;
        s = frame::checked(defaults.put(), defaults);
      }
    }
    // next() also returns false at the end of the file, which shows as NotAvailable; any other
    // error means the loop stopped early and other records may still be marked.
    if (s.end == frame::StepEnd::Written && defaults.error() != store::Err::NotAvailable) s = frame::failed(defaults);
    if (s.end == frame::StepEnd::Written) {
      // The loop has moved on from the chosen record, so it is read again before it is changed;
      // otherwise put would write the wrong one.
      if (defaults.get_recno(chosen)) {
        configuration.record.Active = 1;
        s = frame::checked(defaults.put(), defaults);
      } else {
        s = frame::failed(defaults);
      }
    }
    // Failures after the lock are carried in s instead of returning at once, so that each of them
    // comes through this unlock.
    defaults.unlock();
    return s;
  });
  if (end != frame::StepEnd::Written) return false;
  // Moved only when the step was written, so a failure leaves the program on the configuration it
  // had.
  p.gDefPtr = static_cast<store::Long>(chosen);
  return true;
}

frame::Ended SETDEFAULTS(Program& p, store::DefaultsRecord& listed, frame::Action request) {
  // The forms edit the list's record.
  const store::BufferBinding form_record(p.store, store::FileId::Defaults, listed);
  // Ctrl-Enter is told by the last key, not by the request. Choosing skips the forms and goes
  // straight to make_active, while Enter and Ins go through the forms first.
  const bool choose = p.last_key().code == Key::CtrlEnter;
  if (!choose) {
    // The last configuration cannot be deleted, since the program needs one to be active.
    if (request == frame::Action::Delete && p.DEFAULTS().count() == 1) {
      frame::ERRPROC(p, frame::Msg::LastConfiguration);
      return frame::Ended::Abandoned;
    }
    if (request == frame::Action::Add) {
      // A new configuration starts as a copy of the active one.
      (void)p.DEFAULTS().get_recno(p.gDefPtr);
      // The copy brings the active one's flag along; cleared here, the new record is not written
      // as a second active one while its forms are still open.
      listed.Active = 0;
    }
    // Done here covers the later pages too, as they run inside this call. A changed or added
    // configuration then goes on to be made active, just like a chosen one.
    if (SESDEFS(p, listed, request) != frame::Ended::Done) return frame::Ended::Abandoned;
    // Deleted: the active configuration stays as it was.
    if (request == frame::Action::Delete) return frame::Ended::Done;
  }
  // Made active, or at least written by the form.
  return make_active(p) || !choose ? frame::Ended::Done : frame::Ended::Abandoned;
}

// The list on a record of its own, `listed`: DEF stays the active configuration.
frame::BrowseDef configuration_list(store::DefaultsRecord& listed) {
  using screen::Key;
  // Ins, Enter, Del and Ctrl-Enter all arrive at the one update function, and the list closes
  // after an update. The functions hold a reference to listed, which must outlive the definition.
  return {
      .file = store::FileId::Defaults,
      .key = 1,
      .rows = 16,
      .cols = 44,
      .title = "Configuration Selection",
      .first_row = 4,
      .page_rows = 9,
      .bar_col = 2,
      .bar_width = 42,
      .draw_row =
          [&listed](frame::Browse& b, int row) {
            // The seven blanks are as wide as "Default", so they wipe the word when a row is drawn
            // over another.
            b.window().put(row, 3, listed.Active == 1 ? "Default" : "       ");
            b.window().put(row, 11, listed.Config.str());
          },
      .update = [&listed](Program& q, frame::Action request) { return SETDEFAULTS(q, listed, request); },
      .close_after_update = true,
      .keys = {{Key::Ins, {14, 3, "Ins to Add"}},
               {Key::CtrlEnter, {14, 23, "CNTL-Enter to Select"}},
               {Key::Enter, {15, 3, "Enter to Modify"}},
               {Key::Del, {15, 30, "Del to Delete"}}},
      .help = "CONFIGURE",
  };
}

void CONFIGURE(Program& p) {
  // The list's rows and the forms on them, in a record of the list's own.
  store::OwnRecord<store::DefaultsRecord> listed(p.store, store::FileId::Defaults);
  // The definition refers to listed.record, so both stay in this function until run_browse has
  // returned.
  const frame::BrowseDef d = configuration_list(listed.record);
  frame::run_browse(p, d);
}

void GETDEFAULTS(Program& p) {
  // The list works on its own record, so DEF may be out of date when it closes. It is read again
  // by gDefPtr, or through LOADEFAULTS when that record is gone or no longer marked active, before
  // anything is copied from it.
  CONFIGURE(p);
  // The active configuration as now stored (the list may have changed or chosen another).
  if (!p.DEFAULTS().get_recno(p.gDefPtr) || p.DEF.Active != 1) frame::LOADEFAULTS(p);
  // Must follow the reload above, or the setting of the earlier configuration would stay in force.
  p.gPrintEnabled = p.DEF.PrintEnabled;
  p.gCtlFile.clear();  // the next print job reads its control file afresh
}

// ---- " Set date/time ": box 11 x 36 ----
void SHOWDT(Program& p) {
  store::Long date = p.today();
  // Times count hundredths of a second from 1 at midnight: noon is 4'320'001, and (time - 1) * 10
  // makes that 43'200'000 ms.
  store::Long time = p.time_of_day();
  const store::Long first = platform::day_from_ymd(1980, 1, 1), last = platform::day_from_ymd(2050, 12, 31);
  frame::FormDef f;
  // The form has no record behind it; its fields edit the two local values above.
  f.record = false;
  f.rows = 11;
  f.cols = 36;
  f.title = "Set date/time";
  f.help = "SHOWDT";
  f.fields = {
      {.name = "Date", .label = {"Date:", 5, 11}, .at = {5, 17}, .binding = frame::date_field_full(date),
       .check = [&](Form& form) {
         // Both end dates are allowed; outside them the terminal beeps and the cursor stays on the
         // field.
         if (date >= first && date <= last) return Leave::next();
         form.p.beep();
         return Leave::stay();
       }},
      {.name = "Time", .label = {"Time:", 7, 12}, .at = {7, 18}, .binding = frame::time_field(time, true),
       .check = [&](Form& form) {
         // Midnight itself is 1, so 0 is no time of day and is refused.
         if (time >= 1) return Leave::next();
         form.p.beep();
         return Leave::stay();
       }},
  };
  if (frame::run_form(p, f, frame::Action::Change) != frame::Ended::Done) return;
  // The entered moment, as milliseconds of local time.
  const std::int64_t wanted = (static_cast<std::int64_t>(date) - platform::day_from_ymd(1970, 1, 1)) * 86'400'000 +
                              static_cast<std::int64_t>(time - 1) * 10;
  // How far the entered moment lies ahead of the program's clock, negative when it lies behind:
  // 10:05 entered at 10:00 gives 300'000.
  const std::int64_t delta = wanted - p.program_clock.local_ms();
  bool set = false;
  if (p.may_set_system_clock) {
    timespec ts{};
    // Adds the offset already in use to the new difference: with an offset of 60'000 and a delta
    // of 300'000 the system clock moves on by 360'000 ms.
    const std::int64_t utc = p.clock.now_ms() + p.clock_offset_ms + delta;
    ts.tv_sec = static_cast<time_t>(utc / 1000);
    // The remainder is in milliseconds and the field in nanoseconds: 250 becomes 250'000'000.
    ts.tv_nsec = static_cast<long>((utc % 1000) * 1'000'000);
    // Setting the clock needs a privilege; without it the call fails and the program falls back to
    // its own offset.
    set = clock_settime(CLOCK_REALTIME, &ts) == 0;
  }
  if (set) {
    // The system clock now holds the entered time, so an offset kept here would be counted a
    // second time.
    p.clock_offset_ms = 0;
  } else {
    // The system clock stays as it was and the program carries the difference itself. It is added,
    // not assigned, because delta was measured from a clock that may already be shifted.
    p.clock_offset_ms += delta;
    frame::show_notice(p, kClockKept);
  }
}

}  // namespace koba::sessions
