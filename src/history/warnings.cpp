/*
 * Draws the warning box, then holds the operator in a key loop until the data is given up or kept.
 * The answer is the return value; gAction is changed just when the operator continues, and the
 * help topic is swapped for the time of the loop.
 */
#include "history/warnings.h"

#include "frame/help.h"
#include "platform/dates.h"

namespace koba::history {

using screen::Key;

namespace {
constexpr screen::Attr kWarnAttr{screen::Color::White, screen::Color::Red};
}

// Box 15 x 68: row 2 the heading; row 5 the session; row 6 (centred in 66 columns) what is at
// stake; rows 8 to 10 a block frame around the consequence; rows 13 and 14 the keys.
bool LOSSOFDATA(frame::Program& p, const store::SessionRecord& session) {
  screen::Window w(p.screen(), 15, 68, kWarnAttr, screen::Frame::Double);
  p.beep();
  w.put_centred(2, "VERY IMPORTANT CRITICAL INFORMATION FOLLOWS...");
  w.put_centred(5, "The last used session, " + platform::format_date_short(session.Date) + " " +
                       session.Letter.str() + ":");
  // Anything but -1 gets the second wording, even 0, so the caller must rule out a merged session
  // first.
  w.put_centred(6, session.Unmerged == -1 ? "has not been merged into the history database."
                                          : "has been changed since it was merged into the history database.");
  screen::Screen& s = p.screen();
  // The frame is drawn on the screen, not the window, so window row 8, column 4 is converted
  // first. Its 62 columns leave 60 for the text.
  const screen::Rect block{w.screen_row(8), w.screen_col(4), 3, 62};
  s.box(block, kWarnAttr, screen::Frame::Single);
  s.put_centred(block.row + 1, block.col + 1, 60, "IF YOU CONTINUE, YOU WILL LOSE ALL DATA FROM THAT SESSION!", kWarnAttr);
  w.put_centred(13, "Press F1 for Help");
  w.put_centred(14, "Escape or Enter to Abort");
  w.put_centred(11, "Press Control-Enter to continue");
  const std::string saved_help = p.help_topic;
  p.help_topic = "LOSSHELP";
  bool go_on = false;
  for (;;) {
    const Key k = p.read_key();
    if (k.code == Key::CtrlEnter) {
      go_on = true;
      p.gAction = frame::Action::Done;
      break;
    }
    if (k.code == Key::Esc || k.code == Key::CtrlEsc || k.code == Key::Enter) break;
    p.beep();
  }
  // Every way out of the loop passes here; a return inside it would leave LOSSHELP as the caller's
  // topic.
  p.help_topic = saved_help;
  return go_on;
}

}  // namespace koba::history
