#include "frame/form.h"

#include <cstring>

#include "frame/messages.h"

namespace koba::frame {

using screen::Key;

namespace {
constexpr screen::Attr kFormAttr{screen::Color::White, screen::Color::Blue};
constexpr screen::Attr kEntryAttr{screen::Color::Yellow, screen::Color::Blue};

constexpr const char* kRequestMessages[] = {"", "Record will be Added", "Record will be Changed",
                                            "Press Enter to Delete"};
}  // namespace

Form::Form(Program& program, const FormDef& d) : p(program), def(d), file_(program.file(d.file)) {}

void Form::take_reference() {
  const std::size_t size = file_.layout().struct_size;
  reference_.resize(size);
  std::memcpy(reference_.data(), file_.buffer(), size);
}

void Form::message(std::string_view text) {
  p.gMessage = text;
  show_message();
}

void Form::show_message() {
  if (def.message_row == 0 || !window_) return;
  std::string line(30, ' ');
  const std::string_view text = p.gMessage.trimmed();
  line.replace((30 - text.size()) / 2, text.size(), text);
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
    if (f.label_row > 0) window_->put(f.label_row, f.label_col, f.label);
    for (std::size_t c = 0; c < f.binding.choice_cols.size() && c < f.binding.choices.size(); ++c) {
      if (f.binding.choice_cols[c] > 0) window_->put(f.row, f.binding.choice_cols[c], f.binding.choices[c]);
    }
  }
}

void Form::draw_field(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  if (f.binding.kind == Binding::Kind::Memo) {
    screen::show_memo(p.screen(), window_->screen_row(f.row), window_->screen_col(f.col), f.binding.shown, 32,
                      f.binding.format(), kEntryAttr);
    return;
  }
  screen::show_entry(p.screen(), window_->screen_row(f.row), window_->screen_col(f.col), f.binding.shown,
                     f.binding.format(), kEntryAttr);
}

void Form::redisplay() {
  if (!window_) return;
  for (int i = 0; i < static_cast<int>(def.fields.size()); ++i) draw_field(i);
  if (def.draw_extra) def.draw_extra(*this);
  show_message();
}

Key Form::edit(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  p.help_topic = f.help.empty() ? def.help : f.help;
  if (def.draw_extra) def.draw_extra(*this);
  screen::EntryStyle style = f.binding.style;
  style.normal = kEntryAttr;
  const int row = window_->screen_row(f.row), col = window_->screen_col(f.col);
  if (f.binding.kind == Binding::Kind::Choice) {
    const std::string current = f.binding.format();
    std::size_t index = 0;
    for (std::size_t c = 0; c < f.binding.choices.size(); ++c) {
      if (store::Str<64>(f.binding.choices[c]) == store::Str<64>(current)) index = c;
    }
    const Key k = screen::edit_choice(p.console, row, col, f.binding.shown, f.binding.choices, index, style);
    edit_text_ = f.binding.choices.empty() ? std::string() : f.binding.choices[index];
    return k;
  }
  edit_text_ = f.binding.format();
  if (f.binding.kind == Binding::Kind::Memo) {
    return screen::edit_memo(p.console, row, col, f.binding.shown, 32, edit_text_, style);
  }
  return screen::edit_entry(p.console, row, col, f.binding.shown, edit_text_,
                            static_cast<std::size_t>(f.binding.length), style);
}

bool Form::take(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  const bool ok = f.binding.parse(edit_text_);
  if (!ok) p.beep();
  draw_field(i);
  return ok;
}

Leave Form::check(int i) {
  const FieldDef& f = def.fields[static_cast<std::size_t>(i)];
  if (!f.check) return Leave::next();
  const int saved = field_;
  field_ = i;
  const Leave r = f.check(*this);
  field_ = saved;
  redisplay();
  return r;
}

bool Form::confirm_delete() {
  message(kRequestMessages[3]);
  for (;;) {
    p.screen().set_cursor(window_->screen_row(def.message_row), window_->screen_col(def.message_col + 29), true);
    const Key k = p.read_key();
    p.screen().set_cursor(1, 1, false);
    if (k.code == Key::Enter || k.code == Key::CtrlEnter) return true;
    if (k.code == Key::CtrlEsc) return false;
    p.beep();
  }
}

Form::Outcome Form::write() {
  bool ok = false;
  switch (request_) {
    case 1: ok = file_.add(); break;
    case 2: ok = file_.put(); break;
    case 3: ok = file_.erase(); break;
    default: break;
  }
  if (ok) return Outcome::Closed;
  const store::Err e = file_.error();
  p.store.rollback();
  if (e == store::Err::DuplicateKey) {
    message(file_.error_text());
    field_ = 0;
  } else {
    STOPBOX(p, std::string(file_.layout().file) + ": " + std::string(file_.error_text()));
  }
  return Outcome::Continue;
}

Form::Outcome Form::complete() {
  if (!def.record) {
    if (def.before_write && !def.before_write(*this)) return Outcome::Continue;
    p.gAction = 0;
    return Outcome::Closed;
  }
  const std::size_t size = file_.layout().struct_size;
  std::vector<unsigned char> typed(size);
  std::memcpy(typed.data(), file_.buffer(), size);
  store::Transaction t(p.store);
  if (!t.ok()) {
    STOPBOX(p, std::string(file_.layout().file) + ": " + std::string(p.store.last_error_text()));
    return Outcome::Continue;
  }
  if (request_ == 2 || request_ == 3) {
    file_.hold();
    if (!file_.get_recno(recno_)) {
      if (file_.error() != store::Err::RecordNotFound) {
        STOPBOX(p, std::string(file_.layout().file) + ": " + std::string(file_.error_text()));
        return Outcome::Continue;
      }
      // Deleted by another station meanwhile: a change is written back as a new record, a
      // delete is already done.
      std::memcpy(file_.buffer(), typed.data(), size);
      if (request_ == 3) {
        (void)t.commit();
        p.gAction = 0;
        return Outcome::Closed;
      }
      request_ = 1;
    } else if (!store::same_record(file_.layout(), reference_.data(), file_.buffer())) {
      file_.release();
      take_reference();  // the record as now stored
      message("CHANGED BY ANOTHER STATION");
      p.beep();
      redisplay();
      field_ = 0;
      return Outcome::Continue;
    } else {
      std::memcpy(file_.buffer(), typed.data(), size);
    }
  }
  if (def.before_write && !def.before_write(*this)) {
    file_.release();
    return Outcome::Continue;
  }
  if (write() == Outcome::Continue) return Outcome::Continue;
  if (const store::Err e = t.commit(); e != store::Err::None) {
    STOPBOX(p, std::string(file_.layout().file) + ": " + std::string(store::error_text(e)));
    return Outcome::Continue;
  }
  if (request_ == 1) recno_ = file_.recno();
  p.gAction = 0;
  written_ = true;
  if (def.after_write) {
    const int next = def.after_write(*this);
    if (next >= 0) {
      request_ = 2;
      recno_ = file_.recno();
      take_reference();
      message(kRequestMessages[2]);
      redisplay();
      field_ = next;
      return Outcome::Continue;
    }
  }
  return Outcome::Closed;
}

void Form::run() {
  request_ = p.gAction;
  if (request_ < 1 || request_ > 3) return;
  recno_ = request_ == 1 ? 0 : file_.recno();
  take_reference();
  p.gMessage = kRequestMessages[request_];
  const screen::Rect r = def.top > 0 ? screen::Rect{def.top, def.left, def.rows, def.cols}
                                     : screen::centred(def.rows, def.cols);
  window_ = std::make_unique<screen::Window>(p.screen(), r, kFormAttr, screen::Frame::Double);
  const std::string saved_help = p.help_topic;
  draw_frame();
  redisplay();
  auto abandon = [&] {
    if (written_) p.gAction = 0;
    p.help_topic = saved_help;
    window_.reset();
  };
  const int last = static_cast<int>(def.fields.size()) - 1;
  field_ = 0;
  for (;;) {
    if (request_ == 3 || last < 0) {
      if (!confirm_delete()) return abandon();
      if (complete() == Outcome::Closed) return abandon();
      if (request_ == 3) continue;
    }
    const Key k = edit(field_);
    bool completing = false;
    switch (k.code) {
      case Key::CtrlEsc: return abandon();
      case Key::Esc:
        if (field_ == 0) return abandon();
        if (take(field_)) --field_;
        break;
      case Key::BackTab:
      case Key::Up:
        if (take(field_) && field_ > 0) --field_;
        break;
      case Key::Enter:
      case Key::Tab:
      case Key::Down: {
        if (!take(field_)) break;
        const Leave r = check(field_);
        if (r.action == Leave::Stay) break;
        if (r.action == Leave::Goto) {
          field_ = r.target;
        } else if (r.action == Leave::Complete || field_ == last) {
          completing = true;
        } else {
          ++field_;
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
            p.gAction = static_cast<Short>(request_);
            h.run(*this);
            const bool to_completion = p.gAction == -1;
            p.gAction = static_cast<Short>(request_);
            redisplay();
            completing = to_completion;
            break;
          }
        }
        if (!hot) p.beep();
      }
    }
    if (completing && complete() == Outcome::Closed) return abandon();
  }
}

void run_form(Program& p, const FormDef& def) {
  Form f(p, def);
  f.run();
}

LeaveCheck unique_key_check(int key) {
  return [key](Form& f) {
    if (f.file().duplicate(key, f.recno())) {
      f.message("CREATES DUPLICATE ENTRY");
      f.p.beep();
      return Leave::stay();
    }
    return Leave::next();
  };
}

}  // namespace koba::frame

namespace koba::frame {

LeaveCheck lookup_check(store::FileId file, int key, std::function<void(Program&)> to_other,
                        std::function<void(Program&)> from_other, std::function<void(Program&)> list) {
  return [=](Form& f) {
    Program& p = f.p;
    to_other(p);
    if (p.file(file).get(key)) return Leave::next();
    const Short saved = p.gAction;
    p.gAction = 4;
    list(p);
    const bool chosen = p.gAction == 0;
    p.gAction = saved;
    if (!chosen) return Leave::stay();
    from_other(p);
    return Leave::next();
  };
}

}  // namespace koba::frame
