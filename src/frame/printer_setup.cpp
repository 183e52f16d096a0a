/*
 * Loads the set-up for one kind of print-out into the program, where later print jobs find their
 * port, control strings and PDF offsets.
 */
#include "frame/printer_setup.h"

namespace koba::frame {

void set_control_strings(Program& p, const print::ControlStrings& s) {
  p.gLpInit = s.lp_init;
  p.gLpi6 = s.lpi6;
  p.gLpi8 = s.lpi8;
  p.gCpi10 = s.cpi10;
  p.gCpi12 = s.cpi12;
  p.gLandscape = s.landscape;
  p.gPortrait = s.portrait;
  for (std::size_t i = 0; i < p.gFccAlign.size(); ++i) p.gFccAlign[i] = s.fcc_align[i];
  p.gFieldSep = s.field_sep;
  p.gRecordSep = s.record_sep;
  p.field_names = print::wants_field_names(s);
}

void SETDEVICE(Program& p, std::string_view kind) {
  if (p.gCtlFile == kind) return;  // the same set-up as the last job
  if (kind == "CSCE") {
    p.gPrintPort = p.DEF.PortCsce.view();
    p.gCtlFile = p.DEF.CtlCsce;
  } else if (kind == "610") {
    p.gPrintPort = p.DEF.Port610.view();
    p.gCtlFile = p.DEF.Ctl610;
  } else if (kind == "REPORTS") {
    p.gPrintPort = p.DEF.PortReport.view();
    p.gCtlFile = p.DEF.CtlReport;
  }
  // A text file or a PDF is added to, never replaced.
  const std::string port(p.gPrintPort.trimmed());
  // A match means that port is not empty, so port[0] can be read. ROSTER.TXT becomes +ROSTER.TXT;
  // a name that has its + is kept as it is.
  if ((port.find(".TXT") != std::string::npos || port.find(".PDF") != std::string::npos) && port[0] != '+') {
    p.gPrintPort = "+" + port;
  }
  // Cleared before the file is read, so that a failed read leaves none of the last set-up's
  // strings behind.
  set_control_strings(p, {});
  p.pdf_offsets = {};
  const auto strings = print::read_control_file(p.folder, p.gCtlFile.trimmed());
  if (!strings) return;
  set_control_strings(p, *strings);
  p.pdf_offsets = print::pdf_offsets(*strings, kind).offsets;
}

}  // namespace koba::frame
