/*
 * Turns the pure rules into operator messages, and those into form checks: a broken rule shows its
 * message and keeps the operator on the field.
 */
#include "callsigns/callsign.h"

#include "frame/messages.h"

namespace koba::callsigns {

int NGCALL(frame::Program& p, std::string_view call) {
  if (valid_us_call(call)) return 0;
  frame::ERRPROC(p, frame::Msg::InvalidCall);
  return 1;
}

int NGDISTRICT(frame::Program& p, std::string_view area) {
  if (valid_call_area(area)) return 0;
  frame::ERRPROC(p, frame::Msg::InvalidCallArea);
  return 1;
}

// The field is captured by reference and read when the check runs, so it must outlive the form.
frame::LeaveCheck call_sign_check(store::Call& call) {
  return [&call](frame::Form& f) {
    return NGCALL(f.p, call.view()) == 0 ? frame::Leave::next() : frame::Leave::stay();
  };
}

frame::LeaveCheck call_area_check(store::Str<2>& area) {
  return [&area](frame::Form& f) {
    return NGDISTRICT(f.p, area.view()) == 0 ? frame::Leave::next() : frame::Leave::stay();
  };
}

}  // namespace koba::callsigns
