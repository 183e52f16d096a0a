#include "frame/form.h"

#include <cstring>
#include <stdexcept>

#include "frame/messages.h"
#include "platform/utf8.h"

namespace koba::frame {

using screen::Key;

namespace {
constexpr screen::Attr kFormAttr{screen::Color::White, screen::Color::Blue};
constexpr screen::Attr kEntryAttr{screen::Color::Yellow, screen::Color::Blue};

// Indexed by the numeric value of Action, so the order must follow Add, Change, Delete from 1;
// confirm_delete uses index 3 directly.
constexpr const char* kRequestMessages[] = {"", "Record will be Added", "Record will be Changed",
                                            "Press Enter to Delete"};
}  // namespace

Form::Form(Program& program, const FormDef& d) : p(program), def(d), file_(program.file(d.file)) {}

Form::~Form() { close(); }

// Expects the buffer to hold the record just read from the file, not the operator's typing.
// Without copy_edited the edited members are unknown, so any difference counts as a conflict.
bool Form::only_others_changed() const {
  if (!def.copy_edited) return false;
  // The form's reference copy with the stored record's other members: the same as the stored
  // record when another station changed none of the members this form edits.
  const std::size_t size = file_.layout().struct_size;
  std::vector<unsigned char> theirs(size);
  std::memcpy(theirs.data(), file_.buffer(), size);
  std::vector<unsigned char> ours = theirs;
  def.copy_edited(reference_.data(), ours.data());
  return store::same_record(file_.layout(), ours.data(), theirs.data());
}

void Form::take_reference() {
  const std::size_t size = file_.layout().struct_size;
  reference_.resize(size);
  std::memcpy(reference_.data(), file_.buffer(), size);
}

// Marks the text as a check's message, which the next accepted check replaces with the request
// text. Callers that want it to stay clear check_message_ afterwards.
void Form::message(std::string_view text) {
  p.gMessage = text;
  check_message_ = true;
  show_message();
}

void Form::show_message() {
  if (def.message_row == 0 || !window_) return;
  std::string line(30, ' ');
  const std::string_view text = p.gMessage.trimmed();
  const std::size_t chars = platform::char_count(text);
  line.replace((30 - chars) / 2, chars, text);  // blanks, a byte a character, make way for the text
  window_->put(def.message_row, def.message_col, line);
}

void Form::draw_frame() {
  const std::string& title = def.title;
  if (def.title_col == 0) {
    window_->put_centred(def.title_row, title);
  } else {
    window_->put(def.title_row, def.title_col, title);
  }
  for (const auto& t : def.texts) window_->put(t.row, t.col, t.text);
  for (const auto& f : def.fields) {
    if (f.label.row > 0) window_->put(f.label.row, f.label.col, f.label.text);
    for (std::size_t c = 0; c < f.binding.choice_cols.size() && c < f.binding.choices.size(); ++c) {
      if (f.binding.choice_cols[c] > 0) window_->put(f.at.row, f.binding.choice_cols[c], f.binding.choices[c]);
    }
  }
}

int Form::row_of(int i) const { return window_->screen_row(def.fields[static_cast<std::size_t>(i)].at.row); }
int Form::col_of(int i) const { return window_->screen_col(def.fields[static_cast<std::size_t>(i)].at.col); }

void Form::draw_field(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  if (f.binding.kind == Binding::Kind::Memo) {
    screen::show_memo(p.screen(), row_of(i), col_of(i), f.binding.shown, 32, f.binding.format(), kEntryAttr);
    return;
  }
  screen::show_entry(p.screen(), row_of(i), col_of(i), f.binding.shown, f.binding.format(), kEntryAttr);
}

void Form::redisplay() {
  if (!window_) return;
  for (int i = 0; i < static_cast<int>(def.fields.size()); ++i) draw_field(i);
  if (def.draw_extra) def.draw_extra(*this);
  show_message();
}

void Form::start_editing(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  p.help_topic = f.help.empty() ? def.help : f.help;
  screen::EntryStyle style = f.binding.style;
  style.normal = kEntryAttr;
  if (f.binding.kind == Binding::Kind::Choice) {
    const std::string current = f.binding.format();
    std::size_t index = 0;
    for (std::size_t c = 0; c < f.binding.choices.size(); ++c) {
      if (store::Str<64>(f.binding.choices[c]) == store::Str<64>(current)) index = c;
    }
    editor_ = std::make_unique<screen::ChoiceEditor>(f.binding.choices, index, f.binding.shown, style);
  } else if (f.binding.kind == Binding::Kind::Memo) {
    editor_ = std::make_unique<screen::MemoEditor>(f.binding.format(), 32, f.binding.shown, style);
  } else {
    editor_ = std::make_unique<screen::EntryEditor>(f.binding.format(), static_cast<std::size_t>(f.binding.length),
                                                    f.binding.shown, style);
  }
}

void Form::end_editing() {
  edit_text_ = editor_->text();
  p.screen().set_cursor(row_of(field_), col_of(field_), false);
  editor_->draw_still(p.screen(), row_of(field_), col_of(field_));
  editor_.reset();
}

// Redraws from the bound value either way: a refused text vanishes and the next edit starts from
// the record, while an accepted one reappears formatted.
bool Form::take(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  const bool ok = f.binding.parse(edit_text_);
  if (!ok) p.beep();
  draw_field(i);
  return ok;
}

Leave Form::check(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  Leave r = Leave::next();
  if (f.check) {
    // Ctrl-Enter checks fields beyond the cursor, so field_ names the checked field during the
    // call and is put back afterwards.
    const int saved = field_;
    field_ = i;
    r = f.check(*this);
    field_ = saved;
  }
  // A value now accepted takes back what a check said about the value before.
  if (r.action != Leave::Stay && check_message_) show_request_message();
  redisplay();
  return r;
}

bool Form::confirming() const { return request_ == Action::Delete || def.fields.empty(); }

void Form::begin_confirming() { message(kRequestMessages[3]); }

// field_ is set before the hook runs. The hook may name another field to go to, and that field's
// own hook is then not run.
void Form::arrive(int i, screen::Key moved_by) {
  field_ = i;
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  if (!f.arrive) return;
  const std::string instead = f.arrive(*this, moved_by);
  if (!instead.empty()) field_ = index_of(instead);
}

int Form::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    if (def.fields[i].name == name) return static_cast<int>(i);
  }
  throw std::logic_error("form \"" + def.title + "\" has no field " + std::string(name));
}

void Form::show_request_message() {
  p.gMessage = kRequestMessages[static_cast<int>(request_)];
  check_message_ = false;
  show_message();
}

// Inside the step: the add, write or delete of the record in the buffer.
Step Form::write_record() {
  bool ok = false;
  switch (request_) {
    case Action::Add: ok = file_.add(); break;
    case Action::Change: ok = file_.put(); break;
    case Action::Delete: ok = file_.erase(); break;
    default: break;
  }
  if (ok) return written();
  if (file_.error() == store::Err::DuplicateKey) {
    // The telling is returned with the refusal, not done inside the step. Clearing check_message_
    // keeps the text up when the next check accepts a value.
    return refused([this](Program&) {
      message(store::error_text(store::Err::DuplicateKey));
      check_message_ = false;
      field_ = 0;
    });
  }
  return failed(file_);
}

void Form::became_stored() {
  landing_ = false;
  if (landed_request_ == Action::Delete) return;  // gone: the next completion finds it so
  request_ = Action::Change;
  recno_ = landed_recno_;
  reference_ = landed_image_;
  written_ = true;
  open_form_entry().recno = recno_;
  show_request_message();
  redisplay();
}

Form::Outcome Form::complete() {
  // A save of this form (or any other) whose commit was in doubt is settled first: the step
  // below is planned on what the form now is.
  if (def.record && !settle_commit_doubt(p)) return Outcome::Continue;
  if (def.before_step && !def.before_step(*this)) return Outcome::Continue;
  if (!def.record) {
    if (def.before_write) {
      const Step s = def.before_write(*this);
      if (s.end == StepEnd::Refused && s.tell) s.tell(p);
      if (s.end == StepEnd::Failed) STOPBOX(p, failure_text(s), remedy_for(s.error));
      if (s.end != StepEnd::Written) return Outcome::Continue;
    }
    ended_ = Ended::Done;
    return Outcome::Closed;
  }
  const std::size_t size = file_.layout().struct_size;
  std::vector<unsigned char> typed(size);
  std::memcpy(typed.data(), file_.buffer(), size);
  const Action asked = request_;
  bool deleted_elsewhere = false;  // a delete found the record gone: nothing left to write
  std::vector<unsigned char> stored;  // the record as another station left it
  const StepEnd end = write_step(p, [&]() -> Step {
    request_ = asked;
    deleted_elsewhere = false;
    std::memcpy(file_.buffer(), typed.data(), size);
    if (request_ == Action::Change || request_ == Action::Delete) {
      file_.hold(store::Wait::No);
      if (!file_.get_recno(recno_)) {
        if (file_.error() != store::Err::RecordNotFound) return failed(file_);
        // Deleted by another station meanwhile: a change is written back as a new record, a
        // delete is already done.
        std::memcpy(file_.buffer(), typed.data(), size);
        if (request_ == Action::Delete) {
          deleted_elsewhere = true;
          return written();
        }
        request_ = Action::Add;
      } else if (!store::same_record(file_.layout(), reference_.data(), file_.buffer())) {
        if (!only_others_changed()) {
          stored.assign(static_cast<const unsigned char*>(file_.buffer()),
                        static_cast<const unsigned char*>(file_.buffer()) + size);
          return refused();
        }
        def.copy_edited(typed.data(), file_.buffer());
      } else {
        std::memcpy(file_.buffer(), typed.data(), size);
      }
    }
    Step before = written();
    if (def.before_write) {
      before = def.before_write(*this);
      if (before.end != StepEnd::Written) return before;
    }
    if (deleted_elsewhere) return before;
    Step s = write_record();
    if (s.end == StepEnd::Written && def.written_in_step) s = def.written_in_step(*this);
    if (s.end != StepEnd::Written) return s;
    // Kept while the commit may yet be in doubt: what the form becomes when it landed.
    const auto* image = static_cast<const unsigned char*>(file_.buffer());
    landed_image_.assign(image, image + size);
    landed_request_ = request_;
    landed_recno_ = request_ == Action::Add ? file_.recno() : recno_;
    // What the steps before and after the write have to tell, in that order.
    return also_tell(std::move(before), std::move(s.tell));
  }, {def.working_files});
  if (end != StepEnd::Written) {
    request_ = asked;
    file_.release();
    if (end == StepEnd::Failed && p.store.commit_in_doubt()) {
      // Saved or not, the server cannot tell yet: told before the next step, which then finds
      // this form as what it is.
      landing_ = true;
      p.commit_landed = [this](Program&) { became_stored(); };
    }
    if (!stored.empty()) {
      // Changed by another station: the record as now stored becomes the reference copy and is
      // shown; the operator's changes are given up.
      std::memcpy(file_.buffer(), stored.data(), size);
      take_reference();
      if (def.reloaded) def.reloaded(*this);
      message("CHANGED BY ANOTHER STATION");
      check_message_ = false;
      p.beep();
      redisplay();
      field_ = 0;
    } else {
      std::memcpy(file_.buffer(), typed.data(), size);
    }
    return Outcome::Continue;
  }
  if (request_ == Action::Add) recno_ = file_.recno();
  ended_ = Ended::Done;
  written_ = true;
  hand_to_outer_forms();
  // What was written is the form's copy now: a form nested on the record from here on (the
  // printing asking for an address) compares with it.
  if (request_ != Action::Delete) {
    open_form_entry().recno = recno_;
    take_reference();
  }
  if (def.after_write && request_ != Action::Delete) {
    const std::string next = def.after_write(*this);
    if (!next.empty()) {
      request_ = Action::Change;
      recno_ = file_.recno();
      open_form_entry().recno = recno_;
      take_reference();
      show_request_message();
      redisplay();
      field_ = index_of(next);
      return Outcome::Continue;
    }
  }
  return Outcome::Closed;
}

void Form::hand_to_outer_forms() {
  // The outer forms on this record now compare against what this form wrote (a delete leaves
  // them to find the record gone).
  if (request_ == Action::Delete || p.open_forms.size() < 2) return;
  const auto* image = static_cast<const unsigned char*>(file_.buffer());
  for (std::size_t i = 0; i + 1 < p.open_forms.size(); ++i) {
    Program::OpenForm& outer = p.open_forms[i];
    if (outer.file == def.file && outer.recno == recno_ && outer.reference != nullptr) {
      outer.reference->assign(image, image + file_.layout().struct_size);
    }
  }
}

// Searched from the innermost form outwards, so with two open forms on one file the later one is
// found.
Program::OpenForm& Form::open_form_entry() {
  for (auto it = p.open_forms.rbegin(); it != p.open_forms.rend(); ++it) {
    if (it->file == def.file) return *it;
  }
  throw std::logic_error("form not registered as open");
}

void Form::open(Action request) {
  request_ = request;
  ended_ = Ended::Abandoned;
  written_ = false;
  if (request_ != Action::Add && request_ != Action::Change && request_ != Action::Delete) return;
  recno_ = request_ == Action::Add ? 0 : file_.recno();
  // A new record holds one of each choice's values from the start (the first, unless the
  // caller filled in another), so that a form completed at once never stores a blank choice.
  if (request_ == Action::Add) {
    for (const auto& f : def.fields) {
      if (f.binding.kind != Binding::Kind::Choice || f.binding.choices.empty()) continue;
      if (!f.binding.parse(f.binding.format())) (void)f.binding.parse(f.binding.choices.front());
    }
  }
  take_reference();
  if (def.nested) opened_ = reference_;
  // Nested in a form of this station on the same record, the buffer holds that form's unsaved
  // typing too: the record as that form read it is the one to compare with.
  if (recno_ != 0) {
    for (const auto& outer : p.open_forms) {
      if (outer.file == def.file && outer.recno == recno_ && outer.reference != nullptr) reference_ = *outer.reference;
    }
  }
  p.gMessage = kRequestMessages[static_cast<int>(request_)];
  const screen::Rect r = def.top > 0 ? screen::Rect{def.top, def.left, def.rows, def.cols}
                                     : screen::centred(def.rows, def.cols);
  window_ = std::make_unique<screen::Window>(p.screen(), r, kFormAttr, screen::Frame::Double);
  p.open_forms.push_back({def.file, recno_, &reference_});
  saved_help_ = p.help_topic;
  open_ = true;
  draw_frame();
  redisplay();
  field_ = 0;
  if (def.start_at && !def.fields.empty()) {
    if (const std::string start = def.start_at(*this); !start.empty()) field_ = index_of(start);
  }
  if (confirming()) {
    begin_confirming();
  } else {
    start_editing(field_);
  }
}

void Form::close() {
  if (!open_) return;
  open_ = false;
  // A save still in doubt no longer has a form to turn into a change.
  if (landing_) p.commit_landed = nullptr;
  landing_ = false;
  if (written_) ended_ = Ended::Done;
  // Abandoned on another form's buffer: that form's record as it left it.
  if (ended_ == Ended::Abandoned && def.nested && opened_.size() == file_.layout().struct_size) {
    std::memcpy(file_.buffer(), opened_.data(), opened_.size());
  }
  editor_.reset();
  p.help_topic = saved_help_;
  p.open_forms.pop_back();
  window_.reset();
}

void Form::draw() {
  if (!open_) return;
  redisplay();
  if (editor_) {
    editor_->draw(p.screen(), row_of(field_), col_of(field_));
  } else if (confirming()) {
    p.screen().set_cursor(window_->screen_row(def.message_row), window_->screen_col(def.message_col + 29), true);
  }
}

Ended Form::run(Action request) {
  open(request);
  while (open_) {
    draw();
    (void)handle(p.read_key());
  }
  return ended_;
}

bool Form::handle(Key k) {
  if (!open_) return false;
  p.console.set_last_key(k);
  if (confirming()) {
    p.screen().set_cursor(1, 1, false);
    if (k.code == Key::Enter || k.code == Key::CtrlEnter) {
      if (complete() == Outcome::Closed) {
        close();
      } else if (confirming()) {
        begin_confirming();
      } else {
        start_editing(field_);
      }
    } else if (k.code == Key::CtrlEsc) {
      close();
    } else {
      p.beep();
    }
    return open_;
  }
  switch (editor_->handle(k)) {
    case screen::Edit::Taken: return true;
    case screen::Edit::Refused:
      p.beep();
      if (!editor_->refusal().empty()) message(editor_->refusal());
      return true;
    case screen::Edit::Ends: break;
  }
  // The key ends the editing of the field: it moves, completes, abandons or runs a hot key.
  end_editing();
  const int last = static_cast<int>(def.fields.size()) - 1;
  bool completing = false;
  switch (k.code) {
    case Key::CtrlEsc: close(); return false;
    case Key::Esc:
      if (field_ == 0) {
        close();
        return false;
      }
      if (take(field_)) arrive(field_ - 1, k);
      break;
    case Key::BackTab:
    case Key::Up:
      if (take(field_) && field_ > 0) arrive(field_ - 1, k);
      break;
    case Key::Enter:
    case Key::Tab:
    case Key::Down: {
      if (!take(field_)) break;
      const Leave r = check(field_);
      if (r.action == Leave::Stay) break;
      if (r.action == Leave::Goto) {
        field_ = index_of(r.target);
      } else if (r.action == Leave::Complete || field_ == last) {
        completing = true;
      } else {
        arrive(field_ + 1, k);
      }
      if (field_ > last) completing = true;
      break;
    }
    case Key::CtrlEnter: {
      if (!take(field_)) break;
      // The checks of the fields from here on still apply.
      bool refused = false;
      for (int j = field_; j <= last && !refused; ++j) {
        const Leave r = check(j);
        if (r.action == Leave::Stay) {
          field_ = j;
          refused = true;
        }
      }
      completing = !refused;
      break;
    }
    default: {
      bool hot = false;
      for (const auto& h : def.hot_keys) {
        if (h.key == k) {
          hot = true;
          if (!take(field_)) break;
          complete_after_key_ = false;
          h.run(*this);
          redisplay();
          completing = complete_after_key_;
          complete_after_key_ = false;
          break;
        }
      }
      if (!hot) p.beep();
    }
  }
  if (completing && complete() == Outcome::Closed) {
    close();
    return false;
  }
  if (confirming()) {
    begin_confirming();
  } else {
    start_editing(field_);
  }
  return true;
}

Ended run_form(Program& p, const FormDef& def, Action request) {
  Form f(p, def);
  return f.run(request);
}

LeaveCheck unique_key_check(int key) {
  return [key](Form& f) {
    // The form's record number, 0 for a new record, goes along with the key. A failed query keeps
    // the operator in the field just as a duplicate does.
    switch (f.file().duplicate(key, f.recno()).answer) {
      case store::Duplicate::No: return Leave::next();
      case store::Duplicate::Yes: f.message("CREATES DUPLICATE ENTRY"); break;
      case store::Duplicate::Failed: f.message(f.file().error_text()); break;  // no answer: say why
    }
    f.p.beep();
    return Leave::stay();
  };
}

}  // namespace koba::frame

namespace koba::frame {

LeaveCheck lookup_check(store::FileId file, int key, std::function<void(Program&)> to_other,
                        std::function<void(Program&)> from_other, std::function<bool(Program&)> choose) {
  return [=](Form& f) {
    Program& p = f.p;
    to_other(p);
    if (p.file(file).get(key)) return Leave::next();
    if (!choose(p)) return Leave::stay();
    from_other(p);
    return Leave::next();
  };
}

}  // namespace koba::frame
