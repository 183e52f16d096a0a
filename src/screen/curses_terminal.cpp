#include "screen/curses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/utf8.h"

namespace koba::screen {

namespace {

// Sent on start where the terminal understands them and undone on every way out: extended key
// reports, so that Ctrl-Enter and Ctrl-Esc arrive distinguishable from Enter and Esc; and Alt
// sent as Esc and the letter (xterm's metaSendsEscape, DEC private mode 1036, saved first and
// restored after), so that a character with the top bit set is always a typed character.
constexpr const char kKeysOn[] = "\x1b[>4;2m\x1b[?1036s\x1b[?1036h";
constexpr const char kKeysOff[] = "\x1b[>4m\x1b[?1036r";
constexpr const char kRestore[] = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";

// How long an Esc waits for a letter that would make it an Alt-letter: where the terminal sends
// Alt and the letter as Esc and the letter in one write, as long as one write may take to arrive
// (a few tens of milliseconds, over a network too), so that an Esc typed before a letter stays
// an Esc; elsewhere long enough for a person to type Esc and then the letter. An unfinished
// sequence waits for its rest as long.
constexpr int kEscWaitMs = 200;
constexpr int kOneWriteWaitMs = 40;

// What the signal handlers need to know of the terminal. A handler reaches only static storage;
// there is one terminal a process, and only its constructor and destructor change this.
struct SignalState {
  volatile std::sig_atomic_t extended_keys = 0;
  volatile std::sig_atomic_t hung_up = 0;
};
SignalState g_signal_state;

void write_all(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

// On a fatal signal: put the terminal back into a usable state (only async-signal-safe calls:
// the restore bytes and sane line settings), then die of the same signal.
extern "C" void restore_on_signal(int sig) {
  if (g_signal_state.extended_keys != 0) write_all(kKeysOff, sizeof kKeysOff - 1);
  write_all(kRestore, sizeof kRestore - 1);
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// A hang-up (the terminal closed) is noted; the key reading ends the program in good order.
extern "C" void note_hang_up(int) { g_signal_state.hung_up = 1; }

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGQUIT};

// After a read found no key: whether the input has ended (end of file, a read error, a hang-up)
// rather than the time-out passed. A byte that arrived meanwhile is read into `byte`.
enum class Input { Nothing, Byte, Ended };
Input check_input(unsigned char& byte) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, 0);
  if (ready < 0) return errno == EINTR || errno == EAGAIN ? Input::Nothing : Input::Ended;
  if (ready == 0) return Input::Nothing;
  if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) return Input::Ended;
  const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  if (n == 1) return Input::Byte;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::Nothing;
  return Input::Ended;
}

constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

wchar_t line_char(char32_t ch, bool utf8) {
  if (utf8) return static_cast<wchar_t>(ch);
  switch (ch) {
    case kLineH: case kDLineH: return L'-';
    case kLineV: case kDLineV: return L'|';
    case kBlockFull: return L'#';
    case kShadeLight: return L'.';
    default: return L'+';
  }
}

// How light each of the sixteen colours looks (the PC palette's luma, 0 to 255), for the
// monochrome drawing.
constexpr unsigned char kLightness[16] = {0, 19, 100, 119, 51, 70, 101, 170, 85, 113, 185, 204, 136, 155, 235, 255};

}  // namespace

bool understands_extended_keys(std::string_view term, bool inside_tmux) {
  if (term == "xterm" || term.starts_with("xterm-") || term == "tmux" || term.starts_with("tmux-") ||
      term == "foot" || term.starts_with("foot-")) {
    return true;
  }
  return inside_tmux && (term == "screen" || term.starts_with("screen-") || term.starts_with("screen."));
}

MonoLook mono_look(Attr attr) {
  const int fg = static_cast<int>(attr.fg), bg = static_cast<int>(attr.bg);
  return {kLightness[bg] > kLightness[fg], fg >= 8};
}

CursesTerminal::CursesTerminal() {
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int sig : kFatalSignals) std::signal(sig, restore_on_signal);
  struct sigaction hang_up{};
  hang_up.sa_handler = note_hang_up;
  sigemptyset(&hang_up.sa_mask);
  hang_up.sa_flags = 0;  // no SA_RESTART: a hang-up ends the wait for a key
  g_signal_state.hung_up = 0;
  sigaction(SIGHUP, &hang_up, nullptr);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Each refresh goes out whole, in one write: curses would otherwise look for typed keys
  // between lines (a poll and a write a line), which costs more than the few lines it spares
  // on a screen of 25.
  typeahead(-1);
  // Until the screen has been left and entered again once, curses takes itself for a program
  // that only moves the cursor and sends what it has after every move (a write a line).
  endwin();
  refresh();
  const char* no_color = std::getenv("NO_COLOR");
  colors_ = has_colors() && (no_color == nullptr || *no_color == '\0');
  if (colors_) {
    start_color();
    colors16_ = COLORS >= 16;
  }
  const char* term = std::getenv("TERM");
  const char* tmux = std::getenv("TMUX");
  extended_keys_ = understands_extended_keys(term != nullptr ? term : "", tmux != nullptr && *tmux != '\0');
  // The terminals that take these requests send an Alt-key in one write.
  alt_in_one_write_ = extended_keys_;
  if (extended_keys_) {
    g_signal_state.extended_keys = 1;
    write_all(kKeysOn, sizeof kKeysOn - 1);
  }
}

CursesTerminal::~CursesTerminal() {
  if (extended_keys_) write_all(kKeysOff, sizeof kKeysOff - 1);
  g_signal_state.extended_keys = 0;
  endwin();
  for (int sig : kFatalSignals) std::signal(sig, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
}

short CursesTerminal::pair_for(Attr attr) {
  if (!colors_) return 0;
  const int fg = static_cast<int>(attr.fg), bg = static_cast<int>(attr.bg);
  short& p = pair_of_[static_cast<std::size_t>(fg * 16 + bg)];
  if (p == 0 && pairs_used_ + 1 < COLOR_PAIRS) {
    p = ++pairs_used_;
    const short f = static_cast<short>(kAnsi[fg & 7] + (colors16_ && fg >= 8 ? 8 : 0));
    const short b = static_cast<short>(kAnsi[bg & 7] + (colors16_ && bg >= 8 ? 8 : 0));
    init_pair(p, f, b);
  }
  return p;
}

void CursesTerminal::put_cell(int y, int x, const Cell& cell) {
  char32_t ch = cell.ch;
  if (ch >= 0x2500 && ch <= 0x259F) {  // lines and blocks
    ch = line_char(ch, utf8_);
  } else if (platform::cell_width(ch) != 1) {
    ch = utf8_ ? 0xFFFD : '?';  // a character that would push the rest of the row aside
  }
  wchar_t wc[2] = {static_cast<wchar_t>(ch), 0};
  if (!utf8_ && ch > 127) {
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    if (std::wcrtomb(bytes, wc[0], &state) == static_cast<std::size_t>(-1)) wc[0] = L'?';
  }
  attr_t a = A_NORMAL;
  if (!colors_) {
    const MonoLook look = mono_look(cell.attr);
    if (look.reverse) a |= A_REVERSE;
    if (look.bold) a |= A_BOLD;
  } else if (!colors16_ && static_cast<int>(cell.attr.fg) >= 8) {
    a |= A_BOLD;
  }
  if (cell.attr.blink) a |= A_BLINK;
  cchar_t cc;
  setcchar(&cc, wc, a, pair_for(cell.attr), nullptr);
  mvadd_wch(y, x, &cc);
}

void CursesTerminal::draw(const Screen& screen) {
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  if (lines != drawn_lines_ || cols != drawn_cols_) {
    erase();  // a new size: nothing of the old picture may stay around the screen
    drawn_lines_ = lines;
    drawn_cols_ = cols;
    drawn_valid_ = false;
  }
  if (too_small()) {
    erase();
    const std::string msg = "Koba needs a terminal of at least 80 columns and 25 rows; this one has " +
                            std::to_string(cols) + " x " + std::to_string(lines) + ". Please enlarge it.";
    mvaddnstr(0, 0, msg.c_str(), cols * std::max(1, lines));
    curs_set(0);
    refresh();
    drawn_valid_ = false;
    return;
  }
  // Curses is handed only the cells that changed since the screen was last drawn: most keys
  // change a few cells of a field, and handing curses every cell was most of a key's time.
  const int top = (lines - kRows) / 2, left = (cols - kCols) / 2;
  for (int r = 1; r <= kRows; ++r) {
    if (drawn_valid_ && screen.same_row(drawn_, r)) continue;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      if (drawn_valid_ && cell == drawn_.at(r, c)) continue;
      put_cell(top + r - 1, left + c - 1, cell);
    }
  }
  drawn_ = screen;
  drawn_valid_ = true;
  if (screen.cursor_visible()) {
    curs_set(1);
    move(top + screen.cursor_row() - 1, left + screen.cursor_col() - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void CursesTerminal::show(const Screen& screen) {
  last_ = screen;
  if (!gone_) draw(screen);
}

Key CursesTerminal::read_key(int timeout_ms) {
  while (queue_.empty()) {
    if (g_signal_state.hung_up != 0) gone_ = true;
    if (gone_) return Key::Gone;
    timeout(!decoder_.pending() ? timeout_ms : decoder_.lone_esc() && alt_in_one_write_ ? kOneWriteWaitMs : kEscWaitMs);
    const int ch = getch();
    if (ch == ERR) {
      unsigned char byte = 0;
      switch (check_input(byte)) {
        case Input::Ended: gone_ = true; continue;
        case Input::Byte: queue_ = decoder_.feed(std::string_view(reinterpret_cast<const char*>(&byte), 1)); continue;
        case Input::Nothing: break;
      }
      if (!decoder_.pending()) return Key::None;
      queue_ = decoder_.flush();  // nothing followed: a lone Esc, or a broken sequence
      continue;
    }
    if (ch == KEY_RESIZE) {
      clearok(stdscr, TRUE);
      drawn_valid_ = false;
      draw(last_);
      continue;
    }
    if (ch > 255) continue;
    const char byte = static_cast<char>(ch);
    queue_ = decoder_.feed(std::string_view(&byte, 1));
  }
  if (too_small()) {
    // The screen is hidden behind the message: a key must not act on what cannot be seen.
    queue_.clear();
    return Key::None;
  }
  const Key k = queue_.front();
  queue_.erase(queue_.begin());
  return k;
}

bool CursesTerminal::too_small() const {
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  return lines < kRows || cols < kCols;
}

void CursesTerminal::beep() { ::beep(); }

}  // namespace koba::screen
