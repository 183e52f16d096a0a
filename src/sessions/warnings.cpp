/*
 * Shows a red warning box and waits until the operator accepts or declines the loss of data. Both
 * public functions pick a constant set of texts and a line saying what is at stake, then hand over
 * to one shared routine that draws the box, beeps and runs the key loop. The answer comes back as
 * a bool; the session record is only read.
 */
#include "sessions/warnings.h"

#include "frame/help.h"
#include "platform/dates.h"

namespace koba::sessions {

using screen::Key;

namespace {

constexpr screen::Attr kWarnAttr{screen::Color::White, screen::Color::Red};

// A warning's texts. Box 15 rows by `cols`: row 2 the heading; row 5 the session; row 6
// (centred in cols - 2) what is at stake; rows 8 to 10 a block frame around the consequence;
// row 11 the prompt; rows 13 and 14 the keys.
struct Warning {
  int cols;
  const char* session;      // followed by the session's date, letter and ":"
  const char* consequence;
  const char* help;
};

constexpr Warning kLossOfData{68, "The last used session, ", "IF YOU CONTINUE, YOU WILL LOSE ALL DATA FROM THAT SESSION!",
                              "LOSSHELP"};
constexpr Warning kOverwrite{69, "The current session, ", "IF YOU CONTINUE, YOU WILL OVERWRITE THE HISTORY DATA!",
                             "OVERRITE"};

bool warn(frame::Program& p, const Warning& warning, const store::SessionRecord& session, std::string_view stake) {
  screen::Window w(p.screen(), 15, warning.cols, kWarnAttr, screen::Frame::Double);
  p.beep();
  w.put_centred(2, "VERY IMPORTANT CRITICAL INFORMATION FOLLOWS...");
  w.put_centred(5, std::string(warning.session) + platform::format_date_short(session.Date) + " " + session.Letter.str() + ":");
  w.put_centred(6, stake);
  screen::Screen& s = p.screen();
  // The block is drawn on the screen itself, so window row 8 and column 4 are converted to screen
  // coordinates first. At cols 68 the frame is 62 wide and leaves 60 columns for the consequence,
  // whose 58 characters fit; a longer text needs a larger cols.
  const screen::Rect block{w.screen_row(8), w.screen_col(4), 3, warning.cols - 6};
  s.box(block, kWarnAttr, screen::Frame::Single);
  s.put_centred(block.row + 1, block.col + 1, block.cols - 2, warning.consequence, kWarnAttr);
  w.put_centred(13, "Press F1 for Help");
  w.put_centred(14, "Escape or Enter to Abort");
  w.put_centred(11, "Press Control-Enter to continue");
  // Copied before it is replaced, so that the caller's topic is back whichever key ends the loop.
  const std::string saved_help = p.help_topic;
  p.help_topic = warning.help;
  bool go_on = false;
  for (;;) {
    const Key k = p.read_key();
    if (k.code == Key::CtrlEnter) {
      go_on = true;
      break;
    }
    if (k.code == Key::Esc || k.code == Key::CtrlEsc || k.code == Key::Enter) break;
    p.beep();
  }
  p.help_topic = saved_help;
  return go_on;
}

}  // namespace

bool LOSSOFDATA(frame::Program& p, const store::SessionRecord& session) {
  // Only -1 selects the first text; every other value counts as changed since the merge.
  return warn(p, kLossOfData, session,
              session.Unmerged == -1 ? "has not been merged into the history database."
                                     : "has been changed since it was merged into the history database.");
}

bool OVERWRITEDB(frame::Program& p, const store::SessionRecord& session) {
  return warn(p, kOverwrite, session, "has ALREADY been merged into the history database.");
}

}  // namespace koba::sessions
