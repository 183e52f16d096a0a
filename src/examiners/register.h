// The examiner register VEINFO.DAT: the list "Registered Volunteer Examiners" (VELIST) and the
// form "Register a VE" (REGVE), also opened to register an unknown call sign at a session and
// to modify an attending examiner.
#pragma once
#include <array>
#include <string_view>

#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::examiners {

// The classes an examiner may hold, as the form offers them.
inline constexpr std::array<std::string_view, 3> kExaminerClasses{"Extra", "Advanced", "General"};

void VELIST(frame::Program& p);
frame::Ended REGVE(frame::Program& p, frame::Action request);

// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef examiner_list(frame::Program& p);
[[nodiscard]] frame::FormDef examiner_form(frame::Program& p);

}  // namespace koba::examiners
