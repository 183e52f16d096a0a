#include "sessions/configuration.h"

#include <ctime>

#include "candidates/callsign.h"
#include "examiners/vec_list.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/dates.h"

namespace koba::sessions {

using frame::FieldDef;
using frame::Form;
using frame::Leave;
using frame::Program;
using screen::Key;

namespace {

// Runs the next page of the form as a change of the record just written. When it is abandoned
// the page before continues as a change, on its last field.
int chain_to(Form& f, void (*next_page)(Program&)) {
  Program& p = f.p;
  if (f.request() == 3) return -1;  // a delete ends after the first page
  p.gAction = 2;
  next_page(p);
  if (p.gAction == 0) return -1;
  p.gAction = 0;
  return static_cast<int>(f.def.fields.size()) - 1;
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
frame::FormDef session_defaults_page(Program& p) {
  store::DefaultsRecord& d = p.DEF;
  frame::FormDef f = page("Session Defaults", 20, 53, 19, 13, "SESDEFS");
  using frame::Case;
  f.fields = {
      {"Configuration   :", 4, 2, 4, 20, frame::text_field(d.Config), frame::unique_key_check(1)},
      {"Location        :", 6, 2, 6, 20, frame::text_field(d.City, 24)},
      {",", 6, 45, 6, 46, frame::text_field(d.State, 2, Case::Upper)},
      {"Sponsor         :", 7, 2, 7, 20, frame::text_field(d.Sponsor)},
      {"Sponsoring VEC  :", 8, 2, 8, 20, frame::text_field(d.Vec),
       frame::lookup_check(
           store::FileId::VecList, 1, [](Program& q) { q.VEC.Name = q.DEF.Vec.view(); },
           [](Program& q) { q.DEF.Vec = q.VEC.Name.view(); }, examiners::VECLIST)},
      {"Call District   :", 9, 2, 9, 20, frame::text_field(d.CallDistrict, 2, Case::Upper),
       candidates::call_area_check(d.CallDistrict)},
      {"Session Fee     :", 9, 28, 9, 46, frame::money_field(d.Fee, 6)},
      {"Liaison         :", 10, 2, 10, 20, frame::text_field(d.Liaison, 6, Case::Upper),
       candidates::call_sign_check(d.Liaison), "LIAISON"},
      {"Amount Retained :", 10, 28, 10, 46, frame::money_field(d.Retained, 6)},
      {"Maximum # of candidates per Code slot    :", 12, 2, 12, 45, frame::number_field(d.SlotMax, 2)},
      {"Default time interval between Code slots :", 13, 2, 13, 45, frame::time_field(d.SlotInterval, false)},
      {"Sequence Number Maximum :", 14, 2, 14, 28, frame::number_field(d.SeqMax, 3), {}, "SEQWRAP "},
      {"CSCE VE's   :", 16, 3, 16, 17, frame::text_field(d.CsceVE1, 6, Case::Upper), candidates::call_sign_check(d.CsceVE1)},
      {"", 0, 0, 16, 24, frame::text_field(d.CsceVE2, 6, Case::Upper), candidates::call_sign_check(d.CsceVE2)},
      {"", 0, 0, 16, 31, frame::text_field(d.CsceVE3, 6, Case::Upper), candidates::call_sign_check(d.CsceVE3)},
      {"610  VE's   :", 17, 3, 17, 17, frame::text_field(d.VE610_1, 6, Case::Upper), candidates::call_sign_check(d.VE610_1)},
      {"", 0, 0, 17, 24, frame::text_field(d.VE610_2, 6, Case::Upper), candidates::call_sign_check(d.VE610_2)},
      {"", 0, 0, 17, 31, frame::text_field(d.VE610_3, 6, Case::Upper), candidates::call_sign_check(d.VE610_3)},
  };
  f.after_write = [](Form& form) { return chain_to(form, SESOPTS); };
  return f;
}

// ---- page 2: box 20 x 53 "Session Options" ----
frame::FormDef session_options_page(Program& p) {
  store::DefaultsRecord& d = p.DEF;
  frame::FormDef f = page("Session Options", 20, 53, 19, 13, "SESOPTS");
  f.texts = {{4, 3, "Configuration   :"}};
  const std::pair<const char*, store::Flag*> options[] = {
      {"Use Last VE's on Signature fields       :", &d.UseLastVEs},
      {"Require Full Address At Registration    :", &d.RequireAddress},
      {"Fill in Candidate Record from Callsign  :", &d.FillFromCall},
      {"Fill in Candidate Record from Name      :", &d.FillFromName},
      {"Fill in City, State, Zip from City      :", &d.FillFromCity},
      {"Fill in City, State, Zip from Zip       :", &d.FillFromZip},
      {"Add New Cities from Candidate Record    :", &d.AddNewCities},
      {"Automatically print CSCE when done      :", &d.AutoPrintCsce},
      {"Automatically print 610  when done      :", &d.AutoPrint610},
      {"Close Code Slots when time is past      :", &d.CloseSlotsPast},
  };
  int row = 6;
  for (const auto& [label, flag] : options) {
    f.fields.push_back({label, row, 3, row, 44, frame::choice_field(*flag, yes_no(), {47, 49}, 1)});
    ++row;
  }
  f.fields.push_back({"Backup Interval                         :", 16, 3, 16, 44, frame::time_field(d.BackupInterval, true)});
  f.fields.push_back({"Backup command  :", 17, 3, 17, 20, frame::text_field(d.BackupCommand)});
  f.draw_extra = [](Form& form) { form.window().put(4, 21, form.p.DEF.Config.str()); };
  f.after_write = [](Form& form) { return chain_to(form, LPTOPTS); };
  return f;
}

// ---- page 3: box 17 x 72 "Printer Defaults" ----
frame::FormDef printer_defaults_page(Program& p) {
  store::DefaultsRecord& d = p.DEF;
  frame::FormDef f = page("Printer Defaults", 17, 72, 16, 22, "LPTOPTS");
  f.texts = {{4, 3, "Configuration Name  :"}};
  const std::vector<int> cols = {21, 25, 30, 35, 40, 45, 50, 55, 60};
  auto ports = [](const char* file) {
    return std::vector<std::string>{"PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4", file};
  };
  f.fields = {
      {"CSCE Printer control file   :", 6, 3, 6, 32, frame::text_field(d.CtlCsce, 12, frame::Case::Upper)},
      {"Port:", 7, 2, 7, 8, frame::choice_field(d.PortCsce, ports("CSCE.TXT"), cols, 12)},
      {"Report Printer control file :", 9, 3, 9, 32, frame::text_field(d.CtlReport, 12, frame::Case::Upper)},
      {"Port:", 10, 2, 10, 8, frame::choice_field(d.PortReport, ports("REPORTS.TXT"), cols, 12)},
      {"FCC 610 Printer control file:", 12, 3, 12, 32, frame::text_field(d.Ctl610, 12, frame::Case::Upper)},
      {"Port:", 13, 2, 13, 8, frame::choice_field(d.Port610, ports("FCC610.TXT"), cols, 12)},
  };
  f.draw_extra = [](Form& form) { form.window().put(4, 25, form.p.DEF.Config.str()); };
  return f;
}

void SESDEFS(Program& p) {
  const frame::FormDef d = session_defaults_page(p);
  frame::run_form(p, d);
}
void SESOPTS(Program& p) {
  const frame::FormDef d = session_options_page(p);
  frame::run_form(p, d);
}
void LPTOPTS(Program& p) {
  const frame::FormDef d = printer_defaults_page(p);
  frame::run_form(p, d);
}

void make_active(Program& p) {
  store::RecordFile& defaults = p.DEFAULTS();
  const store::RecNo chosen = defaults.recno();
  store::Transaction t(p.store);
  if (!defaults.lock()) {
    frame::STOPBOX(p, "DEFAULTS: " + std::string(defaults.error_text()));
    return;
  }
  // Every record another station left marked goes back to 0 too, so that one stays active.
  bool ok = true;
  defaults.set_physical();
  while (ok && defaults.next()) {
    if (p.DEF.Active != 0 && defaults.recno() != chosen) {
      p.DEF.Active = 0;
      ok = defaults.put();
    }
  }
  ok = ok && defaults.get_recno(chosen);
  if (ok) {
    p.DEF.Active = 1;
    ok = defaults.put();
  }
  defaults.unlock();
  if (!ok || t.commit() != store::Err::None) {
    p.store.rollback();
    frame::STOPBOX(p, "DEFAULTS: " + std::string(p.store.last_error_text()));
    return;
  }
  p.gDefPtr = static_cast<store::Long>(chosen);
  p.gAction = 0;
}

void SETDEFAULTS(Program& p) {
  if (p.last_key().code != Key::CtrlEnter) {
    const int request = p.gAction;
    if (request == 3 && p.DEFAULTS().count() == 1) {
      frame::ERRPROC(p, 30);
      return;
    }
    if (request == 1) {
      // A new configuration starts as a copy of the active one.
      (void)p.DEFAULTS().get_recno(p.gDefPtr);
      p.DEF.Active = 0;
    }
    p.gAction = static_cast<store::Short>(request);
    SESDEFS(p);
    if (p.gAction != 0) return;  // abandoned
    if (request == 3) return;    // deleted: the active configuration stays as it was
  }
  make_active(p);
}

void CONFIGURE(Program& p) {
  frame::BrowseDef d;
  d.file = store::FileId::Defaults;
  d.key = 1;
  d.rows = 16;
  d.cols = 44;
  d.title = "Configuration Selection";
  d.texts = {{14, 3, "Ins to Add          CNTL-Enter to Select"}, {15, 3, "Enter to Modify            Del to Delete"}};
  d.first_row = 4;
  d.page_rows = 9;
  d.bar_col = 2;
  d.bar_width = 42;
  d.draw_row = [](frame::Browse& b, int row) {
    b.window().put(row, 3, b.p.DEF.Active == 1 ? "Default" : "       ");
    b.window().put(row, 11, b.p.DEF.Config.str());
  };
  d.update = SETDEFAULTS;
  d.close_after_update = true;
  d.help = "CONFIGURE";
  frame::run_browse(p, d);
}

void GETDEFAULTS(Program& p) {
  p.gAction = 0;
  CONFIGURE(p);
  // The list moved the buffer: the active configuration again.
  if (!p.DEFAULTS().get_recno(p.gDefPtr) || p.DEF.Active != 1) frame::LOADEFAULTS(p);
  p.gPrintEnabled = p.DEF.PrintEnabled;
  p.gCtlFile.clear();  // the next print job reads its control file afresh
}

// ---- " Set date/time ": box 11 x 36 ----
void SHOWDT(Program& p) {
  store::Long date = p.today();
  store::Long time = p.time_of_day();
  const store::Long first = platform::day_from_ymd(1980, 1, 1), last = platform::day_from_ymd(2050, 12, 31);
  frame::FormDef f;
  f.record = false;
  f.rows = 11;
  f.cols = 36;
  f.title = "Set date/time";
  f.help = "SHOWDT";
  f.fields = {
      {"Date:", 5, 11, 5, 17, frame::date_field_full(date),
       [&](Form& form) {
         if (date >= first && date <= last) return Leave::next();
         form.p.beep();
         return Leave::stay();
       }},
      {"Time:", 7, 12, 7, 18, frame::time_field(time, true),
       [&](Form& form) {
         if (time >= 1) return Leave::next();
         form.p.beep();
         return Leave::stay();
       }},
  };
  const store::Short saved = p.gAction;
  p.gAction = 2;
  frame::run_form(p, f);
  const bool done = p.gAction == 0;
  p.gAction = saved;
  if (!done) return;
  // The entered moment, as milliseconds of local time.
  const std::int64_t wanted = (static_cast<std::int64_t>(date) - platform::day_from_ymd(1970, 1, 1)) * 86'400'000 +
                              static_cast<std::int64_t>(time - 1) * 10;
  const std::int64_t delta = wanted - p.program_clock.local_ms();
  bool set = false;
  if (p.may_set_system_clock) {
    timespec ts{};
    const std::int64_t utc = p.clock.now_ms() + p.clock_offset_ms + delta;
    ts.tv_sec = static_cast<time_t>(utc / 1000);
    ts.tv_nsec = static_cast<long>((utc % 1000) * 1'000'000);
    set = clock_settime(CLOCK_REALTIME, &ts) == 0;
  }
  if (set) {
    p.clock_offset_ms = 0;
  } else {
    p.clock_offset_ms += delta;
    frame::show_notice(p, kClockKept);
  }
}

}  // namespace koba::sessions
