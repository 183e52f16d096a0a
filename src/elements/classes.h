// Licence-class arithmetic. A class stands for the set of elements it covers (its mask); the
// class of a mask is the highest class whose elements it holds, after the code implications
// (1C implies 1B and 1A, 1B implies 1A).
//
// EFFCLASS works out a session candidate's effective class, the held class plus the credits
// brought to the session, and tidies the element values: an element the held licence covers is
// cleared, and a pass at a higher code speed clears lower-speed code elements still wanted or
// scheduled in a slot.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "elements/values.h"
#include "frame/program.h"

namespace koba::elements {

struct ClassMask {
  std::string_view name;
  Mask mask;
};
// The classes in rank order, with the elements each covers.
inline constexpr std::array<ClassMask, 7> kClasses = {{
    {"None", 0}, {"Novice", 9}, {"Tech", 24}, {"TechPlus", 25}, {"General", 58}, {"Advanced", 122}, {"Extra", 255},
}};

// The classes the candidate forms offer, in rank order: every class for the effective and the new
// class; all but Extra for the class held (an Extra holds every element and has none to take).
enum class Held : std::uint8_t { No, Yes };
[[nodiscard]] std::vector<std::string> class_choices(Held held);
[[nodiscard]] bool is_class_choice(const Str<8>& cls, Held held);

// The mask of a class; 0 for any text that is not a class.
[[nodiscard]] Mask class_mask(const Str<8>& cls);
// The mask with the code implications added.
[[nodiscard]] Mask with_code_implications(Mask m);
// The class of a mask (the implications applied first).
[[nodiscard]] Str<8> class_of_mask(Mask m);

// The effective class of a candidate holding `held` with these element values, in a session with
// `slots` code slots; the values are tidied in place. `cleared` says whether any was cleared.
struct Effective {
  Str<8> cls;
  bool cleared = false;
};
[[nodiscard]] Effective effective_class(const Str<8>& held, Elements& elements, Short slots);

// EFFCLASS on the session candidate in HAM (gNewEl loaded from and stored back to its elements):
// sets HAM:EffClass. True when a value was cleared (the form shows the elements again).
bool EFFCLASS(frame::Program& p);

}  // namespace koba::elements
