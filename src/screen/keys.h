// Keys as the system names them, and the decoder that turns the bytes a terminal sends into
// keys: xterm, tmux and screen (TERM tmux-256color, screen-256color) and the Linux console,
// including the extended reports (modifyOtherKeys and CSI u) that tell Ctrl-Enter and Ctrl-Esc
// from Enter and Esc. Alt-letters come as Esc and the letter, as an extended report, or as the
// letter's code with the top bit set (xterm's 8-bit Alt, which GNU screen passes on): the
// characters 0xC1..0xDA and 0xE1..0xFA (Á..Ú, á..ú with × and ÷) are therefore always
// Alt-letters, never typed text. Input that is not UTF-8 is read as Latin-1.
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

// A key: a printable character (its code, 32..255, Latin-1) or one of the named keys.
struct Key {
  enum Named : int {
    None = 0,  // no key (a read timed out)
    Enter = 0x1000, CtrlEnter, Esc, CtrlEsc, Tab, BackTab, Backspace,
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
  [[nodiscard]] constexpr bool printable() const { return code >= 32 && code <= 255 && code != 127; }
  [[nodiscard]] constexpr bool is_alt() const { return code >= AltA && code <= AltZ; }
  [[nodiscard]] constexpr char alt_letter() const { return static_cast<char>('A' + (code - AltA)); }
  constexpr bool operator==(const Key&) const = default;
};

// "Ctrl-Enter", "Alt-M", "F1", "a" ... and back; unknown names give nothing.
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

 private:
  // Decodes one key from the front of buffer_; returns the bytes used, 0 when more are needed.
  std::size_t decode_one(Key& out, bool at_end);
  std::string buffer_;
};

// Decodes a whole byte string at once (flushing at the end): for tests and scripted input.
[[nodiscard]] std::vector<Key> decode_keys(std::string_view bytes);

}  // namespace koba::screen
