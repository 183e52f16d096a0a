// Preparing a print job (SETDEVICE): the output port and the printer control file of the kind
// of print-out ("CSCE", "610" or "REPORTS"), and the control strings read from that file.
//
// A control file is plain text: "!" starts a comment line; other lines are KEYWORD: value. The
// keyword (trailing blanks ignored) is compared exactly; blanks and tabs before the value are
// skipped; in the value a decimal number between "<" and ">" stands for the character of that
// code (<27>E is Esc and E), replaced from the first "<" to the first ">" again and again until
// none is left; a value longer than its string is cut. Lines without ":" and unknown keywords
// are ignored; a keyword met twice keeps the later value. The name gets ".DEV" when it has no
// ".", and is read from the data folder; a missing file prints without control strings.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"

namespace koba::sessions {

void SETDEVICE(frame::Program& p, std::string_view kind);

// The control strings of a file's lines, into the program's printer set-up (cleared first).
void read_control_lines(frame::Program& p, const std::vector<std::string>& lines);
// The value part of a control line with its <n> codes replaced (exposed for the tests).
[[nodiscard]] std::string control_value(std::string_view value);

}  // namespace koba::sessions
