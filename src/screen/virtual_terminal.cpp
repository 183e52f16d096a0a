/*
 * Plays a prepared queue of keys, pauses and checks to a program that reads it like a keyboard,
 * and keeps a copy of the last screen drawn. The builder methods append at the back and return the
 * object so that calls chain, while a read consumes from the front until an item gives it an
 * answer. A check gives none: it runs within the read that reaches it, on the screen drawn before
 * that read.
 */
#include "screen/virtual_terminal.h"

#include <cstdio>
#include <cstdlib>

namespace koba::screen {

void VirtualTerminal::show(const Screen& screen) {
  shown_ = screen;
  if (watched_row_ > 0) {
    std::string text = screen.text(watched_row_);
    // A text equal to the latest one is dropped, so a row showing A, A, B, A is kept as A, B, A.
    if (watched_.empty() || watched_.back() != text) watched_.push_back(std::move(text));
  }
}

Key VirtualTerminal::read_key(int timeout_ms) {
  while (!gone_ && !script_.empty()) {
    Item item = std::move(script_.front());
    script_.pop_front();
    if (auto* k = std::get_if<Key>(&item)) return *k;
    if (auto* i = std::get_if<Idle>(&item)) {
      if (clock_ != nullptr) clock_->advance_ms(i->ms);
      return Key::None;
    }
    if (std::holds_alternative<EndOfInput>(item)) {
      gone_ = true;
      break;
    }
    std::get<Check>(item)(shown_);
  }
  if (gone_) return Key::Gone;
  if (timeout_ms == 0) return Key::None;  // a poll: no key is waiting
  // The count is not reset between reads: 500 dry reads answer Ctrl-Esc and the 501st aborts.
  if (++dry_reads_ > 500) {
    std::fprintf(stderr, "VirtualTerminal: the key script ran dry and the program still waits\n");
    std::abort();
  }
  return Key::CtrlEsc;
}

VirtualTerminal& VirtualTerminal::keys(std::string_view names) {
  while (!names.empty()) {
    const auto start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    const auto end = names.find(' ');
    const std::string_view name = names.substr(0, end);
    const auto k = key_from_name(name);
    if (!k) {
      std::fprintf(stderr, "VirtualTerminal: unknown key name %.*s\n", static_cast<int>(name.size()), name.data());
      std::abort();
    }
    script_.emplace_back(*k);
    if (end == std::string_view::npos) break;
    names.remove_prefix(end);
  }
  return *this;
}

VirtualTerminal& VirtualTerminal::key(Key k) {
  script_.emplace_back(k);
  return *this;
}

VirtualTerminal& VirtualTerminal::type(std::string_view text) {
  // Without the step through unsigned char, a Latin-1 byte such as 0xE9 could become a negative
  // code instead of 233.
  for (char c : text) script_.emplace_back(Key(static_cast<unsigned char>(c)));
  return *this;
}

VirtualTerminal& VirtualTerminal::idle(int ms) {
  script_.emplace_back(Idle{ms});
  return *this;
}

VirtualTerminal& VirtualTerminal::end_of_input() {
  script_.emplace_back(EndOfInput{});
  return *this;
}

VirtualTerminal& VirtualTerminal::then(Check check) {
  script_.emplace_back(std::move(check));
  return *this;
}

}  // namespace koba::screen
