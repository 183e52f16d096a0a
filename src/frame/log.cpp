/*
 * Stamps an event with the program's own date and time, appends it to the log, and reports a
 * failed append through the hook or a notice.
 */
#include "frame/log.h"

#include <fmt/format.h>

#include "frame/messages.h"
#include "platform/dates.h"

namespace koba::frame {

std::string log_line(Program& p, std::string_view what) {
  const platform::Ymd d = platform::ymd_from_day(p.today());
  const platform::Hms t = platform::hms_from_time(p.time_of_day());
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}  {}  {}", d.year, d.month, d.day, t.hours, t.minutes,
                     t.seconds, p.station, what);
}

void log_event(Program& p, std::string_view what) {
  const std::string why = p.log.append(log_line(p, what));
  if (why.empty() || p.log_unwritable_told) return;
  // Set before the report, so that a further event logged during it stays quiet.
  p.log_unwritable_told = true;
  const std::string text = p.log.path() + " cannot be written (" + why + "); Koba goes on without its log.";
  if (p.log_unwritable) {
    p.log_unwritable(text);
  } else if (!p.store.in_transaction() && !p.store.holding()) {
    // The notice waits for a key, which would keep a transaction or hold open meanwhile.
    show_notice(p, wrap_text(text));
  }
}

}  // namespace koba::frame
