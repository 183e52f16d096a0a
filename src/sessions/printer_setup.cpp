/*
 * Sets the printer strings in Program from a control file. SETDEVICE picks port and control file
 * for a kind of print-out, reads the file's lines and passes them to read_control_lines. That
 * splits each line into keyword and value, decodes the value with control_value and stores it
 * through the setters in keywords(). The strings are shared state in Program and are cleared
 * before each load, so nothing of the previous device is left in them.
 */
#include "sessions/printer_setup.h"

#include <fstream>
#include <functional>

namespace koba::sessions {

using frame::Program;

std::string control_value(std::string_view value) {
  std::string v(value);
  // Each replacement shortens the string by at least two characters, so the loop ends.
  // "<27>E<X><15>" becomes character 27, then "E<X><15>": the X is no number, so decoding stops
  // there and the later code stays as text too.
  for (;;) {
    const auto open = v.find('<');
    const auto close = v.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return v;
    const std::string number = v.substr(open + 1, close - open - 1);
    // The empty and length tests come before std::stoi, which would throw on no digits or on a
    // number too large for int.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(number) > 255) {
      return v;  // not a character code: the rest stays as written
    }
    v.replace(open, close - open + 1, 1, static_cast<char>(std::stoi(number)));
  }
}

namespace {

struct Keyword {
  const char* name;
  std::function<void(Program&, const std::string&)> store;
};

template <std::size_t N>
std::function<void(Program&, const std::string&)> into(store::Str<N> Program::*member) {
  return [member](Program& p, const std::string& v) { (p.*member) = v; };
}

const std::vector<Keyword>& keywords() {
  static const std::vector<Keyword> table = [] {
    std::vector<Keyword> k = {
        {"LPINIT", into(&Program::gLpInit)},       {"LPI6", into(&Program::gLpi6)},
        {"LPI8", into(&Program::gLpi8)},           {"CPI10", into(&Program::gCpi10)},
        {"CPI12", into(&Program::gCpi12)},         {"LANDSCAPE", into(&Program::gLandscape)},
        {"PORTRAIT", into(&Program::gPortrait)},   {"FIELDSEP", into(&Program::gFieldSep)},
        {"RECORDSEP", into(&Program::gRecordSep)},
    };
    static const char* kAlign[8] = {"FCCALIGN1", "FCCALIGN2", "FCCALIGN3", "FCCALIGN4",
                                    "FCCALIGN5", "FCCALIGN6", "FCCALIGN7", "FCCALIGN8"};
    for (std::size_t i = 0; i < 8; ++i) {
      // The index is captured by value, so each setter keeps its own place: FCCALIGN1 stores into
      // gFccAlign[0].
      k.push_back({kAlign[i], [i](Program& p, const std::string& v) { p.gFccAlign[i] = v; }});
    }
    return k;
  }();
  return table;
}

void clear_control_strings(Program& p) {
  for (auto* s : {&p.gLpInit, &p.gLpi6, &p.gLpi8, &p.gCpi10, &p.gCpi12, &p.gLandscape, &p.gPortrait}) s->clear();
  for (auto& s : p.gFccAlign) s.clear();
  p.gFieldSep.clear();
  p.gRecordSep.clear();
}

}  // namespace

void read_control_lines(Program& p, const std::vector<std::string>& lines) {
  clear_control_strings(p);
  for (std::string line : lines) {
    // The cut comes before decoding: a code split at the limit loses its closing bracket and stays
    // as text.
    if (line.size() > 255) line.resize(255);
    if (line.empty() || line[0] == '!') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string keyword = line.substr(0, colon);
    while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    // Only blanks before the value are skipped; those after it are passed on as part of it.
    std::size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    const std::string value = control_value(line.substr(start));
    for (const auto& k : keywords()) {
      if (keyword == k.name) k.store(p, value);
    }
  }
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
  std::string port(p.gPrintPort.trimmed());
  // "OUT.TXT" becomes "+OUT.TXT"; a port that already starts with a plus sign gets no second one.
  if (port.find(".TXT") != std::string::npos && port[0] != '+') p.gPrintPort = "+" + port;
  // Clearing comes before the early returns, so without a readable control file the strings are
  // empty.
  clear_control_strings(p);
  std::string name(p.gCtlFile.trimmed());
  if (name.empty() || name.find('/') != std::string::npos) return;
  // "LASER" is looked up as "LASER.DEV".
  if (name.find('.') == std::string::npos) name += ".DEV";
  std::ifstream in(p.folder + "/" + name);
  if (!in) return;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  read_control_lines(p, lines);
  p.gAction = frame::Action::Done;
}

}  // namespace koba::sessions
