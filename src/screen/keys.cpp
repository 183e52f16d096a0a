/*
 * Turns terminal bytes into keys, and keys into names and back. feed() appends what was read to
 * buffer_ and has decode_one take sequences off its front; a result of 0 means the bytes stop
 * inside a sequence, so they wait for the next feed() or for flush(), which settles them as they
 * are. decode_one leaves control bytes to control_key and numbered reports to tilde_key or
 * modified_key. Alt with a key other than a letter comes out as two keys, Esc first.
 */
#include "screen/keys.h"

#include <array>
#include <cstdlib>

#include "platform/utf8.h"

namespace koba::screen {

namespace {

struct NamedKey {
  int code;
  const char* name;
};

// Searched from the top in both directions. Alt-letters and typed characters need no entry, since
// key_name and key_from_name work them out from the code or the name.
constexpr NamedKey kNames[] = {
    {Key::Enter, "Enter"},       {Key::CtrlEnter, "Ctrl-Enter"}, {Key::Esc, "Esc"},
    {Key::CtrlEsc, "Ctrl-Esc"},  {Key::Tab, "Tab"},              {Key::BackTab, "Shift-Tab"},
    {Key::Backspace, "Backspace"}, {Key::Up, "Up"},              {Key::Down, "Down"},
    {Key::Left, "Left"},         {Key::Right, "Right"},          {Key::Home, "Home"},
    {Key::End, "End"},           {Key::PgUp, "PgUp"},            {Key::PgDn, "PgDn"},
    {Key::CtrlPgUp, "Ctrl-PgUp"}, {Key::CtrlPgDn, "Ctrl-PgDn"},  {Key::Ins, "Ins"},
    {Key::Del, "Del"},           {Key::F1, "F1"},                {Key::F2, "F2"},
    {Key::F3, "F3"},             {Key::F4, "F4"},                {Key::F5, "F5"},
    {Key::F6, "F6"},             {Key::F7, "F7"},                {Key::F8, "F8"},
    {Key::F9, "F9"},             {Key::F10, "F10"},              {Key::F11, "F11"},
    {Key::F12, "F12"},           {Key::CtrlF12, "Ctrl-F12"},     {Key::Resize, "Resize"},
    {Key::None, "None"},
};

// Control characters that stand in for keys some terminals cannot send.
Key control_key(unsigned char c) {
  // Control codes not listed become None, which decode_one drops.
  switch (c) {
    case 0x0D: return Key::Enter;
    case 0x0A: return Key::CtrlEnter;  // Ctrl-J
    case 0x09: return Key::Tab;
    case 0x08:
    case 0x7F: return Key::Backspace;
    case 0x18: return Key::CtrlEsc;  // Ctrl-X
    case 0x04: return Key::CtrlF12;  // Ctrl-D
    default: return Key::None;
  }
}

// A key reported as a character code with xterm's modifier number (1 + shift 1, alt 2, ctrl 4).
// With Alt, a letter is its Alt-letter; any other key is Esc and the key (`alt_pressed` says so).
Key modified_key(long code, long modifier, bool* alt_pressed) {
  // Modifier 5 gives bits 4, Ctrl alone; modifier 3 gives bits 2, Alt alone. A missing modifier
  // arrives as 0 or 1 and gives no bits.
  const long bits = modifier > 0 ? modifier - 1 : 0;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  *alt_pressed = false;
  const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  // Returns while the flag is still false: the key itself carries the Alt, and a true flag would
  // make decode_one put an Esc before it.
  if (letter && alt) return Key::alt(static_cast<char>(code));
  *alt_pressed = alt;
  switch (code) {
    case 13: return ctrl ? Key::CtrlEnter : Key::Enter;
    case 27: return ctrl ? Key::CtrlEsc : Key::Esc;
    case 9: return shift ? Key::BackTab : Key::Tab;
    case 8:
    case 127: return Key::Backspace;
    default: break;
  }
  if (letter && ctrl) return control_key(static_cast<unsigned char>(code & 0x1F));
  // The report may carry the unshifted letter with the Shift bit: 97 (a) becomes 65 (A).
  if (shift && code >= 'a' && code <= 'z') return Key(static_cast<int>(code - 32));
  // The bound is checked on the long, before the cast to int, and keeps a reported number from
  // passing for a named key, as those start at 0x110000.
  if (code < 0x110000 && Key(static_cast<int>(code)).printable()) return Key(static_cast<int>(code));
  *alt_pressed = false;
  return Key::None;
}

Key tilde_key(long n, long modifier) {
  const bool ctrl = modifier > 0 && ((modifier - 1) & 4);
  switch (n) {
    case 1:
    case 7: return Key::Home;
    case 2: return Key::Ins;
    case 3: return Key::Del;
    case 4:
    case 8: return Key::End;
    case 5: return ctrl ? Key::CtrlPgUp : Key::PgUp;
    case 6: return ctrl ? Key::CtrlPgDn : Key::PgDn;
    // The numbers skip 16, so F1 to F5 count from 11 and F6 to F10 from 17: 21 gives F6 + 4, F10.
    case 11: case 12: case 13: case 14: case 15: return Key(Key::F1 + static_cast<int>(n - 11));
    case 17: case 18: case 19: case 20: case 21: return Key(Key::F6 + static_cast<int>(n - 17));
    case 23: return Key::F11;
    case 24: return ctrl ? Key::CtrlF12 : Key::F12;
    default: return Key::None;
  }
}

// Reads up to four numbers separated by semicolons: "27;5;13" gives 27, 5, 13 and a count of 3. An
// empty place counts as 0, characters other than digits are skipped, and whatever follows the
// fourth number is ignored.
std::array<long, 4> parameters(std::string_view p, int* count) {
  std::array<long, 4> out{0, 0, 0, 0};
  *count = p.empty() ? 0 : 1;
  int i = 0;
  for (char c : p) {
    if (c == ';') {
      if (++i >= 4) break;
      ++*count;
    } else if (c >= '0' && c <= '9') {
      out[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(i)] * 10 + (c - '0');
    }
  }
  return out;
}

}  // namespace

std::string key_name(Key key) {
  for (const auto& n : kNames) {
    if (n.code == key.code) return n.name;
  }
  if (key.is_alt()) return std::string("Alt-") + key.alt_letter();
  if (key.printable()) return platform::utf8(key.character());
  // A fallback for display only: key_from_name does not read this form back.
  return "Key-" + std::to_string(key.code);
}

std::optional<Key> key_from_name(std::string_view name) {
  for (const auto& n : kNames) {
    if (name == n.name) return Key(n.code);
  }
  if (name.size() == 5 && name.substr(0, 4) == "Alt-" && std::isalpha(static_cast<unsigned char>(name[4]))) {
    return Key::alt(name[4]);
  }
  if (!name.empty() && platform::is_utf8(name)) {
    const platform::FrontChar f = platform::front_char(name);
    // The character must fill the whole name: "ñx" has three bytes and its first character uses
    // two, so it names no key.
    if (f.bytes == name.size() && Key(static_cast<int>(f.ch)).printable()) return Key(static_cast<int>(f.ch));
  }
  return std::nullopt;
}

// Needs a non-empty buffer_, which the loops in feed() and flush() ensure. The caller erases the
// bytes used; a sequence can be used up without giving a key.
std::size_t KeyDecoder::decode_one(std::vector<Key>& out, bool at_end) {
  const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
  const std::size_t n = buffer_.size();
  const auto put = [&out](Key k) {
    if (k.code != Key::None) out.push_back(k);
  };
  if (b[0] != 0x1B) {
    if (b[0] < 0x80) {
      put(b[0] >= 0x20 && b[0] != 0x7F ? Key(b[0]) : control_key(b[0]));
      return 1;
    }
    // UTF-8; a byte that starts no well-formed sequence is a Latin-1 character of its own (a
    // terminal in an 8-bit locale).
    const std::size_t len = (b[0] & 0xE0) == 0xC0 ? 2 : (b[0] & 0xF0) == 0xE0 ? 3 : (b[0] & 0xF8) == 0xF0 ? 4 : 1;
    std::size_t have = 1;
    while (have < len && have < n && (b[have] & 0xC0) == 0x80) ++have;
    // Waits only while every byte so far fits the character: 0xC5 alone waits for its second byte,
    // but 0xD6 followed by x is decoded at once.
    if (have < len && have == n && !at_end) return 0;  // the rest of the character may follow
    const platform::FrontChar f = platform::front_char(buffer_);
    const Key k(static_cast<int>(f.ch));
    put(k.printable() ? k : Key(Key::None));
    return f.bytes;
  }
  if (n == 1) {
    // An Esc alone may be the start of a sequence or an Alt-letter, so only the flush makes it a
    // key.
    if (!at_end) return 0;
    put(Key::Esc);
    return 1;
  }
  if (b[1] == '[' || b[1] == 'O') {
    if (b[1] == '[' && n >= 3 && b[2] == '[') {  // Linux console F1 to F5: ESC [ [ A..E
      if (n < 4) return at_end ? n : 0;
      if (b[3] >= 'A' && b[3] <= 'E') put(Key(Key::F1 + (b[3] - 'A')));
      return 4;
    }
    std::size_t i = 2;
    while (i < n && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';' || b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?')) ++i;
    // No final byte yet: wait for it, or at the end use up the unfinished sequence without a key.
    if (i >= n) return at_end ? n : 0;
    const char final = static_cast<char>(b[i]);
    int count = 0;
    const auto p = parameters(std::string_view(buffer_).substr(2, i - 2), &count);
    // A cursor or editing key with the Alt modifier (ESC [ 1 ; 3 B) is Esc and the key.
    const long modifier = count >= 2 ? p[1] : 1;
    bool alt = modifier > 1 && ((modifier - 1) & 2) != 0;
    Key k = Key::None;
    switch (final) {
      case 'A': k = Key::Up; break;
      case 'B': k = Key::Down; break;
      case 'C': k = Key::Right; break;
      case 'D': k = Key::Left; break;
      case 'H': k = Key::Home; break;
      case 'F': k = Key::End; break;
      case 'M': k = b[1] == 'O' ? Key(Key::Enter) : Key(Key::None); break;
      case 'P': k = Key::F1; break;
      case 'Q': k = Key::F2; break;
      case 'R': k = Key::F3; break;
      case 'S': k = Key::F4; break;
      case 'Z': k = Key::BackTab; break;
      case '~':
        if (p[0] == 27 && count >= 3) {
          // This form has the modifier before the code (27;5;13), the "u" form below has it after
          // (13;5). Both calls overwrite alt, because an Alt-letter must not get an Esc as well.
          k = modified_key(p[2], p[1], &alt);
        } else {
          k = tilde_key(p[0], modifier);
        }
        break;
      case 'u': k = modified_key(p[0], count >= 2 ? p[1] : 1, &alt); break;
      default: k = Key::None;
    }
    // An unknown sequence must not leave a stray Esc, which would act as a key of its own.
    if (alt && k.code != Key::None) put(Key::Esc);
    put(k);
    return i + 1;
  }
  if (b[1] == 0x1B) {
    // Only one byte is used, so the second escape can start a sequence: ESC ESC [ B gives Esc,
    // then Down.
    put(Key::Esc);  // the first of two escapes
    return 1;
  }
  // A capital O does not get here, having been taken above as the start of a sequence.
  if ((b[1] >= 'a' && b[1] <= 'z') || (b[1] >= 'A' && b[1] <= 'Z')) {
    put(Key::alt(static_cast<char>(b[1])));
    return 2;
  }
  // The byte after the Esc stays in the buffer and is decoded next as a key of its own.
  put(Key::Esc);
  return 1;
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  buffer_ += bytes;
  std::vector<Key> keys;
  while (!buffer_.empty()) {
    const std::size_t used = decode_one(keys, false);
    if (used == 0) break;
    buffer_.erase(0, used);
  }
  return keys;
}

std::vector<Key> KeyDecoder::flush() {
  std::vector<Key> keys;
  while (!buffer_.empty()) {
    std::size_t used = decode_one(keys, true);
    // Guarantees progress, so the loop ends and nothing stays pending after a flush.
    if (used == 0) used = buffer_.size();
    buffer_.erase(0, used);
  }
  return keys;
}

std::vector<Key> decode_keys(std::string_view bytes) {
  KeyDecoder d;
  std::vector<Key> keys = d.feed(bytes);
  for (Key k : d.flush()) keys.push_back(k);
  return keys;
}

}  // namespace koba::screen
