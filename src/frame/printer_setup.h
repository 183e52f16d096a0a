// Preparing a print job (SETDEVICE): the output port and the printer control file of the kind
// of print-out ("CSCE", "610" or "REPORTS"), and the control strings read from that file
// (print/control_file.h tells the file's form) into the program's printer set-up, with the
// offsets of the kind's PDF grid. A port that is a text file (".TXT") or a PDF (".PDF") is
// appended to. A missing control file prints without control strings, its PDF at the default
// offsets.
#pragma once
#include <string_view>

#include "frame/program.h"
#include "print/control_file.h"

namespace koba::frame {

void SETDEVICE(frame::Program& p, std::string_view kind);

// The control strings into the program's printer set-up.
void set_control_strings(frame::Program& p, const print::ControlStrings& strings);

}  // namespace koba::frame
