/*
 * Sorts an element's text into one Value by trying blank, status word, slot and date in turn, and
 * groups the values into pending, final and active.
 */
#include "elements/values.h"

#include "platform/dates.h"
#include "slots/code_slots.h"

namespace koba::elements {

namespace {

struct Word {
  std::string_view text;
  Value kind;
};
constexpr Word kWords[] = {{kCredit, Value::Credit}, {kExempt, Value::Exempt}, {kFail, Value::Fail},
                           {kGrading, Value::Grading}, {kPass, Value::Pass},     {kTaking, Value::Taking},
                           {kWants, Value::Wants}};

}  // namespace

Value value_kind(int n, const Str<8>& value, Short slots) {
  if (value.blank()) return Value::Blank;
  for (const Word& w : kWords) {
    if (value == w.text) return w.kind;
  }
  if (n >= 1 && n <= 3 && slots > 0 && slots::is_slot_value(value)) return Value::Slot;
  // Text that parses to day 0 or less is no certificate date and becomes Other.
  if (const auto d = platform::parse_date(value.view()); d && *d > 0) return Value::CsceDate;
  return Value::Other;
}

bool is_pending(Value v) { return v == Value::Wants || v == Value::Taking || v == Value::Grading || v == Value::Slot; }

bool is_final(Value v) {
  return v == Value::Pass || v == Value::Fail || v == Value::Exempt || v == Value::Credit || v == Value::CsceDate;
}

// Pass and Fail are both final and active; Exempt, Credit and CsceDate are final but not active.
bool is_active(Value v) { return is_pending(v) || v == Value::Pass || v == Value::Fail; }

}  // namespace koba::elements
