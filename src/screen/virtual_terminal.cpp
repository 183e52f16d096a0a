/*
 * Plays a queued script of keys, pauses and checks to a program that believes it reads a terminal.
 * The queueing methods append to one deque and read_key takes from its front, while show only
 * keeps a copy of the screen, which the checks then look at. A check therefore sees the last
 * screen shown before the read that reaches it. Whatever the deque still holds at destruction is
 * described by leftover and reported, or ends the process.
 */
#include "screen/virtual_terminal.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace koba::screen {

namespace {

// How much of a leftover script its description shows.
constexpr int kLeftoverItemsShown = 6;
// Limits the keys kept of one run, not the items shown: a run counts as one item however long it
// is.
constexpr int kLeftoverKeysShown = 12;

std::string_view file_name_of(const std::source_location& where) {
  std::string_view path = where.file_name();
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Keys as a script would name them, a run of plain characters as one quoted text: "12" Tab Enter.
std::string key_run_text(const std::vector<Key>& keys, std::size_t total) {
  std::string text;
  bool quoted = false;
  for (const Key k : keys) {
    const bool plain = k.code >= ' ' && k.code < 127 && k.code != '"';
    // A quote is written only where plain and other keys meet. For 1, 2, Tab the text grows as "1,
    // then "12, then "12" Tab; a blank goes before the opening quote unless the text is still
    // empty.
    if (plain != quoted) text += quoted ? "\"" : (text.empty() ? "\"" : " \"");
    quoted = plain;
    if (plain) text += static_cast<char>(k.code);
    else if (k.printable() && k.code > 127) text += fmt::format(" U+{:04X}", k.code);
    else text += (text.empty() ? "" : " ") + key_name(k);
  }
  if (quoted) text += '"';
  // keys holds only the start of a long run, so the total tells whether some were cut off.
  if (total > keys.size()) text += " ...";
  return text;
}

}  // namespace

VirtualTerminal::~VirtualTerminal() {
  const std::string left = leftover();
  if (left.empty()) return;
  if (on_leftover_ != nullptr) {
    on_leftover_(left);
    return;
  }
  std::fprintf(stderr, "VirtualTerminal: the key script was not used up: %s\n", left.c_str());
  std::abort();
}

// Walks the whole script without changing it: the counts cover every item, the descriptions only
// the first six.
std::string VirtualTerminal::leftover() const {
  if (script_.empty()) return {};
  int checks = 0;
  int keys = 0;
  int pauses = 0;
  bool end = false;
  std::vector<std::string> shown;  // the first few items, a run of keys as one
  bool more = false;
  const auto note = [&](std::string text, const Where& where) {
    if (shown.size() < kLeftoverItemsShown) {
      shown.push_back(fmt::format("{} at {}:{}", text, file_name_of(where), where.line()));
    } else {
      more = true;
    }
  };
  std::vector<Key> run;
  std::size_t run_length = 0;
  Where run_where;
  const auto end_run = [&] {
    // A run is described only once it ends, at the next item that is no key or after the loop, so
    // that it keeps its place in the order.
    if (run_length > 0) note("keys " + key_run_text(run, run_length), run_where);
    run.clear();
    run_length = 0;
  };
  for (const Item& item : script_) {
    if (const auto* k = std::get_if<Key>(&item.what)) {
      ++keys;
      // A run may come from several calls; it is shown with the line that queued its first key.
      if (run_length == 0) run_where = item.where;
      // Keys past the twelfth are counted but not kept: 16 keys leave 12 in run and 16 in
      // run_length, which gives the "..." at the end.
      if (run.size() < kLeftoverKeysShown) run.push_back(*k);
      ++run_length;
      continue;
    }
    end_run();
    if (std::holds_alternative<Check>(item.what)) {
      ++checks;
      note("check", item.where);
    } else if (const auto* i = std::get_if<Idle>(&item.what)) {
      ++pauses;
      note(fmt::format("pause of {} ms", i->ms), item.where);
    } else {
      end = true;
      note("end of input", item.where);
    }
  }
  end_run();
  const auto counted = [](int n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
  };
  std::vector<std::string> counts;
  if (checks > 0) counts.push_back(counted(checks, "check", "checks"));
  if (keys > 0) counts.push_back(counted(keys, "key", "keys"));
  if (pauses > 0) counts.push_back(counted(pauses, "pause", "pauses"));
  if (end) counts.emplace_back("the end of input");
  return fmt::format("{} left unused: {}{}", fmt::join(counts, ", "), fmt::join(shown, ", "), more ? ", ..." : "");
}

void VirtualTerminal::show(const Screen& screen) {
  shown_ = screen;
  if (watched_row_ > 0) {
    std::string text = screen.text(watched_row_);
    // Only a change is kept: a row shown as A, A, B, A is remembered as A, B, A.
    if (watched_.empty() || watched_.back() != text) watched_.push_back(std::move(text));
  }
}

Key VirtualTerminal::read_key(int timeout_ms) {
  // Checks are run on the way to the next item that ends the read (a key, a pause or the end of
  // input), so one read can run several. Once the end of input has been read, items behind it stay
  // queued and count as left over.
  while (!gone_ && !script_.empty()) {
    Item item = std::move(script_.front());
    // The item is out of the queue before it is used, so a check may itself queue items or clear
    // the script.
    script_.pop_front();
    if (auto* k = std::get_if<Key>(&item.what)) return *k;
    if (auto* i = std::get_if<Idle>(&item.what)) {
      if (clock_ != nullptr) clock_->advance_ms(i->ms);
      return Key::None;
    }
    if (std::holds_alternative<EndOfInput>(item.what)) {
      gone_ = true;
      break;
    }
    std::get<Check>(item.what)(shown_);
  }
  if (gone_) return Key::Gone;
  if (timeout_ms == 0) return Key::None;  // a poll: no key is waiting
  // The count is not reset between runs on the same terminal: 500 dry reads answer Ctrl-Esc and
  // the next one aborts.
  if (++dry_reads_ > 500) {
    std::fprintf(stderr, "VirtualTerminal: the key script ran dry and the program still waits\n");
    std::abort();
  }
  return Key::CtrlEsc;
}

VirtualTerminal& VirtualTerminal::keys(std::string_view names, Where where) {
  while (!names.empty()) {
    const auto start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    const auto end = names.find(' ');
    // For the last name end is npos, and substr then takes all that remains.
    const std::string_view name = names.substr(0, end);
    const auto k = key_from_name(name);
    if (!k) {
      // The name is a piece of a longer text with no terminating zero, so its length is passed
      // along.
      std::fprintf(stderr, "VirtualTerminal: unknown key name %.*s\n", static_cast<int>(name.size()), name.data());
      std::abort();
    }
    script_.push_back({*k, where});
    if (end == std::string_view::npos) break;
    names.remove_prefix(end);
  }
  return *this;
}

VirtualTerminal& VirtualTerminal::key(Key k, Where where) {
  script_.push_back({k, where});
  return *this;
}

VirtualTerminal& VirtualTerminal::type(std::string_view text, Where where) {
  for (const char32_t c : platform::characters(text)) script_.push_back({Key(static_cast<int>(c)), where});
  return *this;
}

VirtualTerminal& VirtualTerminal::idle(int ms, Where where) {
  script_.push_back({Idle{ms}, where});
  return *this;
}

VirtualTerminal& VirtualTerminal::end_of_input(Where where) {
  script_.push_back({EndOfInput{}, where});
  return *this;
}

VirtualTerminal& VirtualTerminal::then(Check check, Where where) {
  script_.push_back({std::move(check), where});
  return *this;
}

}  // namespace koba::screen
