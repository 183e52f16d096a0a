// Update forms: a form edits the record in its file's buffer and adds, changes or deletes it
// (the request it is opened with: Add, Change, Delete), following the rules shared by every form:
//
// - the message line (gMessage, 30 characters centred) says "Record will be Added", "Record will
//   be Changed" or "Press Enter to Delete";
// - Enter and Tab go to the next field, running the field's check; Shift-Tab and Up go back;
//   Ctrl-Enter completes from any field (the checks of the fields after it still run); Ctrl-Esc
//   abandons from any field, Esc in the first field abandons;
// - a delete goes straight to a confirmation after the fields: Enter or Ctrl-Enter completes,
//   Ctrl-Esc abandons, any other key beeps;
// - hot keys take the field's text into its variable and run their procedure; afterwards the
//   cursor is back in the field, or the form completes when the procedure asked for it
//   (Form::complete_after_key);
// - a save whose commit was in doubt (the database connection lost as it committed) is looked
//   up before the next completion: when it landed after all, the form goes on as a change of
//   the record it stored, so that it is never stored twice;
// - completion runs as one write step (frame/write.h): it holds and re-reads the record by its
//   number: gone, a change is written as a new record and a delete is finished; changed by
//   another station, the step is refused: "CHANGED BY ANOTHER STATION", the stored record is
//   shown and becomes the reference copy and the cursor goes to the first field; a duplicate key
//   shows the store's text and returns to the first field; any other store error goes to the
//   stop box. Every message comes after the step's transaction has ended.
// A form ends Done when a write was done (a form without a record: when it was completed), and
// Abandoned otherwise.
//
// A form takes one key at a time: handle() acts on a key and draw() only draws, so that a key can
// be handed to an open form and its state and screen looked at; run() is the two in turn until
// the form closes.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/fields.h"
#include "frame/program.h"
#include "frame/write.h"
#include "screen/entry.h"
#include "screen/screen.h"

namespace koba::frame {

class Form;

// What a field's check decides when the operator leaves the field.
struct Leave {
  enum Kind { Next, Stay, Goto, Complete };
  Kind action = Next;
  std::string target;  // the field to go to (Goto), by name
  static Leave next() { return {Next, {}}; }
  static Leave stay() { return {Stay, {}}; }
  static Leave go(std::string field) { return {Goto, std::move(field)}; }
  static Leave complete() { return {Complete, {}}; }
};
using LeaveCheck = std::function<Leave(Form&)>;

struct Label {
  std::string text;
  int row = 0, col = 0;  // in box coordinates; row 0: no label
};

struct Place {
  int row = 0, col = 0;  // in box coordinates
};

// One entry field of a form, declared with designated initializers:
//   {.name = "Letter", .label = {":", 4, 25}, .at = {4, 26},
//    .binding = text_field(s.Letter, 1, Case::Upper), .check = letter_check(), .help = "SESSID  "}
struct FieldDef {
  std::string name;   // how checks, hot keys and callers address the field
  Label label;
  Place at;           // the entry
  Binding binding;
  LeaveCheck check;   // run when the field is left forward and at completion
  std::string help;   // help topic; empty: the form's
  // Runs when the cursor arrives on the field from the field before it (Enter, Tab, Down) or
  // after it (Esc, Shift-Tab, Up), not when a check or a hot key sends it there: the name of the
  // field to go to instead, or an empty name to stay. `moved_by` is the key that moved it.
  std::function<std::string(Form&, screen::Key moved_by)> arrive;
};

struct TextDef {
  int row, col;
  std::string text;
};

// A hot key's procedure; it may ask for the form to complete once it returns
// (Form::complete_after_key).
struct HotKey {
  screen::Key key;
  std::function<void(Form&)> run;
};

// How a form ended (also how a list's update procedure says what its form did).
enum class Ended : std::uint8_t { Done, Abandoned };

struct FormDef {
  store::FileId file = store::FileId::Defaults;
  // false: the form edits values of its own and writes no record (completion just closes it).
  bool record = true;
  // Checked: the form's record is in a working file of the current session (see frame/write.h).
  WorkingFiles working_files = WorkingFiles::Untouched;
  int rows = 0, cols = 0;        // box size; placed by `top`/`left` or centred when 0
  int top = 0, left = 0;
  std::string title;
  int title_row = 2, title_col = 0;  // 0: centred
  int message_row = 0, message_col = 0;
  std::vector<TextDef> texts;
  std::vector<FieldDef> fields;
  std::vector<HotKey> hot_keys;
  std::string help;
  // Drawn each time the form waits for a key (display-only items).
  std::function<void(Form&)> draw_extra;
  // The field the cursor starts on when the form opens (empty, or none: the first).
  std::function<std::string(Form&)> start_at;
  // Runs when a completion found the record changed by another station and the form shows the
  // record as now stored: what the form kept aside for the save is given up with the typing.
  std::function<void(Form&)> reloaded;
  // Runs when the operator completes the form, before the write's step and outside it: the
  // checks and questions of completion, which may show messages and wait for keys, and move the
  // cursor (go_to). False keeps the form open.
  std::function<bool(Form&)> before_step;
  // Runs inside the write's step, after the record was re-read and found unchanged and just
  // before it is written; it may change other files in the same transaction. A refusal or a
  // failure ends the step (rolled back) and keeps the form open. It may run more than once for
  // one completion (the step is run again after waiting for another station's hold), so it
  // starts from the form's buffer each time. Without a record (`record` false) it is the check
  // at completion.
  std::function<Step(Form&)> before_write;
  // Runs inside the write's step right after the record was added, written or deleted (not
  // when a delete found it gone already): the changes that follow from the write (the session
  // counters of a candidate save) land in the same transaction. Form::request() says what was
  // done (a change whose record was deleted at another station meanwhile is written as an add).
  // A refusal or failure rolls the record's write back as well.
  std::function<Step(Form&)> written_in_step;
  // Runs after a completed write, outside the step; returns the name of the field to continue
  // at as a change of the record just written, or an empty name to close.
  std::function<std::string(Form&)> after_write;
  // The form edits only some members of a record that other stations keep changing (the session
  // record's counters move with every candidate saved): copies those members from one record
  // image to another. With it, a record changed meanwhile is refused only when the change touches
  // the members the form edits; otherwise what was typed goes onto the record as now stored.
  std::function<void(const void* from, void* to)> copy_edited;
  // The form is opened on the record another form of this station has open, in that form's
  // buffer (the full record and the filing items from a candidate form): abandoned, it puts the
  // buffer back as that form left it, whose typing is kept and this form's given up.
  bool nested = false;
};

class Form {
 public:
  Form(Program& p, const FormDef& def);
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Opens the form on its file's buffer for `request` (Add, Change, Delete): its window drawn,
  // the reference copy taken, the cursor on the first field (or where start_at says), or on the
  // delete confirmation. Any other request opens nothing (the form ends Abandoned at once).
  void open(Action request);
  // Acts on one key: edits the field under the cursor, moves between fields running their
  // checks, runs hot keys, completes or abandons. True while the form stays open.
  bool handle(screen::Key k);
  // Draws the form as it stands: every field from the buffer, the one under the cursor as it is
  // being typed, the display-only items and the message line. Draws only.
  void draw();
  // Opens the form, then draws and hands it each key read until it closes.
  Ended run(Action request);
  [[nodiscard]] bool is_open() const { return open_; }
  [[nodiscard]] Ended ended() const { return ended_; }

  Program& p;
  const FormDef& def;
  // The field the cursor is in (its index and name) and the index of a field by name (a name the
  // form does not have is a broken invariant).
  [[nodiscard]] int field() const { return field_; }
  [[nodiscard]] const std::string& field_name() const { return def.fields[static_cast<std::size_t>(field_)].name; }
  [[nodiscard]] int index_of(std::string_view name) const;
  // Moves the cursor to the field (from a hot key or before_step); its arrive hook does not run.
  void go_to(std::string_view name) { field_ = index_of(name); }
  // From a hot key's procedure: the form goes to completion once the procedure returns.
  void complete_after_key() { complete_after_key_ = true; }
  [[nodiscard]] Action request() const { return request_; }
  // The record as it was read when the form opened (or last reloaded), in its buffer's type.
  template <class Record>
  [[nodiscard]] Record reference_record() const {
    static_assert(std::is_trivially_copyable_v<Record>);
    Record r;
    if (reference_.size() == sizeof r) std::memcpy(&r, reference_.data(), sizeof r);
    return r;
  }
  [[nodiscard]] store::RecNo recno() const { return recno_; }
  [[nodiscard]] store::RecordFile& file() const { return file_; }
  [[nodiscard]] screen::Window& window() { return *window_; }
  // Sets the message line and shows it. A message set by a check is taken back when the
  // operator leaves a field with an accepted value.
  void message(std::string_view text);
  // Draws every field's value from the buffer, and the display-only items.
  void redisplay();

 private:
  enum class Outcome { Closed, Continue };
  void draw_frame();
  void draw_field(int i);
  void show_message();
  // The editor of field i, started from its value in the buffer (the whole text selected).
  void start_editing(int i);
  // The key that ended the editing was read: the field is shown as it is, not being edited.
  void end_editing();
  [[nodiscard]] bool confirming() const;  // on the delete confirmation (or a form without fields)
  void begin_confirming();
  bool take(int i);  // the typed text into the variable; false: refused
  void arrive(int i, screen::Key moved_by);  // ordinary movement onto field i
  Leave check(int i);
  Outcome complete();
  Step write_record();
  Program::OpenForm& open_form_entry();
  void hand_to_outer_forms();
  void take_reference();
  // A record changed meanwhile whose change leaves the members this form edits alone.
  [[nodiscard]] bool only_others_changed() const;
  void show_request_message();
  bool confirm_delete();
  // The save whose commit was in doubt landed: the form now edits the record it stored.
  void became_stored();
  void close();
  // The screen position of field i's entry.
  [[nodiscard]] int row_of(int i) const;
  [[nodiscard]] int col_of(int i) const;

  store::RecordFile& file_;
  Action request_ = Action::Done;
  store::RecNo recno_ = 0;
  std::vector<unsigned char> reference_;
  std::vector<unsigned char> opened_;  // the buffer as the form opened, for a nested form
  int field_ = 0;
  std::unique_ptr<screen::Editor> editor_;  // of the field under the cursor
  std::string edit_text_;
  bool open_ = false;
  Ended ended_ = Ended::Abandoned;
  bool written_ = false;  // a write was done (an after-write continuation may follow)
  // The last save's record as it was written, and its request and number, kept while its
  // commit is in doubt (p.commit_landed is this form's then).
  std::vector<unsigned char> landed_image_;
  Action landed_request_ = Action::Done;
  store::RecNo landed_recno_ = 0;
  bool landing_ = false;
  bool check_message_ = false;  // the message line shows what a check said
  bool complete_after_key_ = false;
  std::string saved_help_;
  std::unique_ptr<screen::Window> window_;
};

// Runs a form on def for `request` (the usual entry of a form procedure) and says how it ended.
Ended run_form(Program& p, const FormDef& def, Action request);

// A check for a field that is part of a unique key: "CREATES DUPLICATE ENTRY" and a beep when
// the record would duplicate another record's key.
[[nodiscard]] LeaveCheck unique_key_check(int key);

}  // namespace koba::frame

namespace koba::frame {

// A lookup field: its value must name a record of another file. `to_other` puts the field's
// value into that file's buffer, found by `key`; when no record has it, `choose` opens a list to
// choose from (true when a record was chosen with Enter, left in the buffer), and the chosen
// record gives the field its value through `from_other`. Left without a choice, the cursor stays
// in the field.
[[nodiscard]] LeaveCheck lookup_check(store::FileId file, int key, std::function<void(Program&)> to_other,
                                      std::function<void(Program&)> from_other, std::function<bool(Program&)> choose);

}  // namespace koba::frame
