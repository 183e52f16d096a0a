// Keys as the system names them, and the decoder that turns the bytes a terminal sends into
// keys: xterm, tmux and screen (TERM tmux-256color, screen-256color) and the Linux console,
// including the extended reports (modifyOtherKeys and CSI u) that tell Ctrl-Enter and Ctrl-Esc
// from Enter and Esc. Typed characters are UTF-8, every character a key of its own; a byte that
// starts no UTF-8 character (a terminal in an 8-bit locale) is its Latin-1 character. An
// Alt-letter is Esc and the letter, or an extended report with the Alt modifier; a key other than
// a letter with the Alt modifier (a quick Esc then Down, which tmux sends as Alt-Down) is Esc and
// that key. Characters with the top bit set are always characters, never Alt-letters.
//
// Stand-in keys for terminals that cannot send some keys: Ctrl-J for Ctrl-Enter, Ctrl-X for
// Ctrl-Esc, Ctrl-D for Ctrl-F12; Home and End act as Ctrl-PgUp and Ctrl-PgDn in lists.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koba::screen {

// A key: a typed character (its Unicode code, from 32 on, not a control) or one of the named
// keys, which lie beyond every character.
struct Key {
  enum Named : int {
    None = 0,  // no key (a read timed out)
    Enter = 0x110000, CtrlEnter, Esc, CtrlEsc, Tab, BackTab, Backspace,
    Up, Down, Left, Right, Home, End, PgUp, PgDn, CtrlPgUp, CtrlPgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, CtrlF12,
    AltA, AltZ = AltA + 25,
    Resize,
    Gone,  // the terminal went away (end of input, a read error, a hang-up); no key follows
  };
  int code = None;

  constexpr Key() = default;
  constexpr Key(int c) : code(c) {}  // NOLINT: keys are written as their codes
  [[nodiscard]] static constexpr Key alt(char letter) {
    return Key(AltA + ((letter | 0x20) - 'a'));
  }
  [[nodiscard]] constexpr bool printable() const {
    return code >= 32 && code < 0x110000 && !(code >= 0x7F && code < 0xA0) && !(code >= 0xD800 && code < 0xE000);
  }
  // The typed character (a printable key's).
  [[nodiscard]] constexpr char32_t character() const { return static_cast<char32_t>(code); }
  [[nodiscard]] constexpr bool is_alt() const { return code >= AltA && code <= AltZ; }
  [[nodiscard]] constexpr char alt_letter() const { return static_cast<char>('A' + (code - AltA)); }
  constexpr bool operator==(const Key&) const = default;
};

// "Ctrl-Enter", "Alt-M", "F1", "a", "ñ" ... and back; unknown names give nothing.
[[nodiscard]] std::string key_name(Key key);
[[nodiscard]] std::optional<Key> key_from_name(std::string_view name);

// Turns terminal bytes into keys. Bytes arrive in pieces; feed() takes what was read and
// returns the keys complete so far. A lone Esc (or an unfinished sequence) stays pending until
// flush(), which the terminal calls when no further byte arrives within a short delay.
class KeyDecoder {
 public:
  std::vector<Key> feed(std::string_view bytes);
  std::vector<Key> flush();
  [[nodiscard]] bool pending() const { return !buffer_.empty(); }
  // What is pending is an Esc alone, which a letter typed after it would make an Alt-letter.
  [[nodiscard]] bool lone_esc() const { return buffer_ == "\x1b"; }

 private:
  // Decodes one key (or an Esc and a key) from the front of buffer_ into `out`; returns the bytes
  // used, 0 when more are needed.
  std::size_t decode_one(std::vector<Key>& out, bool at_end);
  std::string buffer_;
};

// Decodes a whole byte string at once (flushing at the end): for tests and scripted input.
[[nodiscard]] std::vector<Key> decode_keys(std::string_view bytes);

}  // namespace koba::screen
