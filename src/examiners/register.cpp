/*
 * Registers volunteer examiners through an entry form and lists them in a browse by last name.
 * Both work on the program's shared examiner record, p.VES: the form's fields are bound to it, and
 * the list draws its rows from it. The list's update handler opens the form through REGVE, which
 * clears two location and history flags before each run. The form's checks guard the call sign and
 * fill in city, state and ZIP from one another.
 */
#include "examiners/register.h"

#include <memory>

#include "callsigns/callsign.h"
#include "places/locations.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "frame/key_help.h"
#include "platform/text.h"

namespace koba::examiners {

using frame::Form;
using frame::Leave;
using frame::Program;
using platform::format_number;

namespace {

// The call sign: no other examiner's, and a U.S. call sign (a blank call passes the rule).
frame::LeaveCheck examiner_call_check() {
  // Built once and copied into the returned check, which is run later, when the field is left.
  const frame::LeaveCheck duplicate = frame::unique_key_check(1);
  return [duplicate](Form& f) {
    // The duplicate test goes first, and a duplicate keeps the cursor here without the call's form
    // being looked at. NGCALL returns 0 for a call that passes.
    if (duplicate(f).action == Leave::Stay) return Leave::stay();
    return callsigns::NGCALL(f.p, f.p.VES.Call.view()) == 0 ? Leave::next() : Leave::stay();
  };
}

// Turns an action without a result into a leave check that always moves on: a place that is not
// found never holds the user in the field.
frame::LeaveCheck fill_in(std::function<void(Form&)> run) {
  return [run = std::move(run)](Form& f) {
    run(f);
    return Leave::next();
  };
}

}  // namespace

// Box rows 1 to 21, columns 1 to 48; title row 2 col 19; the message line row 20 col 10.
frame::FormDef examiner_form(Program& p) {
  // A reference to the program's record, not a copy: the fields are bound to its members, so the
  // form can be used only while the Program exists.
  store::ExaminerRecord& v = p.VES;
  using frame::Case;
  frame::FormDef d;
  d.file = store::FileId::VeInfo;
  d.top = 1;
  d.left = 1;
  d.rows = 21;
  d.cols = 48;
  d.title = "Register a VE";
  d.title_col = 19;
  d.message_row = 20;
  d.message_col = 10;
  d.help = "REGVE";
  d.texts = {{4, 9, "First"}, {4, 20, "M"}, {4, 29, "Last"}, {4, 43, "Suff"}, {18, 3, "Sessions Attended:"}, {18, 31, "Last:"}};
  // City, State and Zip stand in this order because each check builds on the fields before it: the
  // city alone first, then city and state, and last the ZIP.
  d.fields = {
      {.name = "FirstName", .at = {5, 3}, .binding = frame::text_field(v.FirstName, 16, Case::Upper)},
      {.name = "MI", .at = {5, 20}, .binding = frame::text_field(v.MI, 1, Case::Upper)},
      {.name = "LastName", .at = {5, 22}, .binding = frame::text_field(v.LastName, 20, Case::Upper)},
      {.name = "Suffix", .at = {5, 43}, .binding = frame::text_field(v.Suffix, 4, Case::Upper)},
      {.name = "Call", .label = {"Callsign :", 6, 3}, .at = {6, 13}, .binding = frame::text_field(v.Call, 6, Case::Upper), .check = examiner_call_check()},
      {.name = "Class", .label = {"Class    :", 7, 3}, .at = {7, 13}, .binding = frame::choice_field(v.Class, kExaminerClasses, {23, 30, 40}, 8)},
      {.name = "LicTill", .label = {"Licensed till:", 8, 3}, .at = {8, 18}, .binding = frame::date_field(v.LicTill)},
      {.name = "VeTill", .label = {"VE till:", 8, 30}, .at = {8, 39}, .binding = frame::date_field(v.VeTill)},
      {.name = "Address", .label = {"Address:", 10, 3}, .at = {10, 11}, .binding = frame::text_field(v.Address, 32, Case::Upper)},
      {.name = "City", .label = {"City   :", 11, 3}, .at = {11, 11}, .binding = frame::text_field(v.City, 20),
       .check = fill_in([](Form& f) { places::FINDLOCATION(f.p, places::FillFrom::City, places::Place::Examiner, f.request()); })},
      {.name = "State", .label = {"State  :", 12, 3}, .at = {12, 11}, .binding = frame::text_field(v.State, 2, Case::Upper),
       .check = fill_in([](Form& f) { places::FINDLOCATION(f.p, places::FillFrom::CityAndState, places::Place::Examiner, f.request()); })},
      {.name = "Zip", .label = {"ZIP :", 12, 28}, .at = {12, 33}, .binding = frame::zip_field(v.Zip),
       .check = fill_in([](Form& f) { places::ADDCITY(f.p, places::Place::Examiner, f.request()); })},
      {.name = "HomePhone", .label = {"Home   :", 13, 3}, .at = {13, 11}, .binding = frame::phone_field(v.HomePhone)},
      {.name = "WorkPhone", .label = {"Work :", 13, 28}, .at = {13, 34}, .binding = frame::phone_field(v.WorkPhone)},
      {.name = "Notify", .label = {"Notify :", 15, 3}, .at = {15, 11}, .binding = frame::choice_field(v.Notify, {"N", "Y"}, {14, 16}, 1)},
      {.name = "Notes", .label = {"Notes  :", 16, 3}, .at = {16, 11}, .binding = frame::memo_field(v.Notes, 2)},
  };
  // Shows values that are not fields, so they can be seen here but not changed.
  d.draw_extra = [](Form& f) {
    const store::ExaminerRecord& e = f.p.VES;
    // The number shown is a sum: 12 in Attended and 30 in PriorAttended show as 42. The list adds
    // them in the same way.
    f.window().put(18, 22, format_number(e.Attended + e.PriorAttended, 4));
    f.window().put(18, 37, platform::format_date_short(e.LastSesDate));
    f.window().put(18, 45, ":" + e.LastSesLetter.str());
  };
  frame::add_keys(d, {{screen::Key::alt('l'), {}, [](Form& f) { places::LOOKUPVELOC(f.p); }}});
  return d;
}

frame::Ended REGVE(Program& p, frame::Action request) {
  // Both are reset before the form opens, so that nothing left from an earlier form affects this
  // one.
  p.gFromHistory = 0;
  p.gLocFilled = 0;
  const frame::FormDef d = examiner_form(p);
  return frame::run_form(p, d, request);
}

// Box rows 1 to 18, columns 1 to 79; nine rows 6 to 14 in last-name order.
frame::BrowseDef examiner_list(Program& p) {
  using screen::Key;
  // Shared by the two handlers below, which outlive this function inside the returned definition:
  // update stores a new count and draw_extra shows it. Keeping the number saves counting the file
  // at each redraw.
  auto total = std::make_shared<long>(p.VEINFO().count());
  return {
      .file = store::FileId::VeInfo,
      .key = 2,
      .rows = 18,
      .cols = 79,
      .top = 1,
      .left = 1,
      .title = "Registered Volunteer Examiners",
      .title_col = 26,
      .texts = {{4, 67, "Session"},
                {5, 3, "Last Name            First Name       M       Call   Class    #     Last"},
                {15, 3, "Lookup Last Name:"},
                {15, 51, "Total VE's Registered:"}},
      .first_row = 6,
      .page_rows = 9,
      .bar_col = 3,
      .bar_width = 75,
      .draw_row =
          [](frame::Browse& b, int row) {
            // Each row is drawn from the shared record, so it must hold the examiner of that row
            // when this is called.
            const store::ExaminerRecord& e = b.p.VES;
            screen::Window& w = b.window();
            w.put(row, 3, e.LastName.str());
            w.put(row, 24, e.FirstName.str());
            w.put(row, 41, e.MI.str());
            w.put(row, 43, e.Suffix.str());
            w.put(row, 48, e.Call.str());
            w.put(row, 55, e.Class.str());
            w.put(row, 64, format_number(e.Attended + e.PriorAttended, 3));
            w.put(row, 68, platform::format_date_short(e.LastSesDate));
            w.put(row, 76, ":" + e.LastSesLetter.str());
          },
      .draw_extra = [total](frame::Browse& b) { b.window().put(15, 74, format_number(*total, 4)); },
      .update =
          [total](Program& q, frame::Action request) {
            // After any end other than Done the old total stays.
            const frame::Ended e = REGVE(q, request);
            // Counted again: other stations add and delete examiners too.
            if (e == frame::Ended::Done) *total = q.VEINFO().count();
            return e;
          },
      .locator = frame::BrowseDef::Locator{15, 21, 20, [](Program& q, std::string_view text) { q.VES.LastName = platform::upper(text); }},
      .keys = {{Key::Ins, {17, 4, "Ins to Add"}},
               {Key::Enter, {17, 32, "Enter to Modify"}},
               {Key::Del, {17, 64, "Del to Delete"}}},
      .help = "VELIST",
  };
}

// The definition is a local that lives until run_browse returns, so its handlers stay valid for
// the whole browse.
void VELIST(Program& p) {
  const frame::BrowseDef d = examiner_list(p);
  frame::run_browse(p, d);
}

}  // namespace koba::examiners
