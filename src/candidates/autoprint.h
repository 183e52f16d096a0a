// The switch for the automatic printing of certificates and Forms 610 (TOGGLEPRINT, Alt-P in
// the candidate lists). Switching it on prints what is due first: the Forms 610, then the
// certificates, as the configuration's auto-print options ask (the printing is installed in
// Program::catch_up_610 and catch_up_csce). Either way the setting is stored in this station's
// configuration record (the one gDefPtr names, read again under the file's lock), so that it
// survives a restart; stations sharing that configuration see it when they next load it.
#pragma once
#include "frame/program.h"

namespace koba::candidates {

void TOGGLEPRINT(frame::Program& p);

}  // namespace koba::candidates
