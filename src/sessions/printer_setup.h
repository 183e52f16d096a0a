// SETDEVICE, used by every print-out, lives in the frame (frame/printer_setup.h); the session
// screens use it under their own namespace as well.
#pragma once
#include "frame/printer_setup.h"

namespace koba::sessions {

using frame::set_control_strings;
using frame::SETDEVICE;

}  // namespace koba::sessions
