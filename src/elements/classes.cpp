#include "elements/classes.h"

namespace koba::elements {

namespace {

constexpr Mask k1A = 1, k1B = 2, k1C = 4;

// The class of a mask: the first test it passes, in this order.
struct ClassTest {
  Mask needs;      // all of these elements
  bool exact;      // the mask without 1A and 1B must equal `needs`
  std::string_view cls;
};
constexpr ClassTest kClassTests[] = {
    {252, true, "Extra"},      // 1C, 2, 3A, 3B, 4A, 4B
    {122, false, "Advanced"},  // 1B, 2, 3A, 3B, 4A
    {58, false, "General"},    // 1B, 2, 3A, 3B
    {25, false, "TechPlus"},   // 1A, 2, 3A
    {24, false, "Tech"},       // 2, 3A
    {9, false, "Novice"},      // 1A, 2
};

}  // namespace

std::vector<std::string> class_choices(Held held) {
  std::vector<std::string> out;
  for (const ClassMask& c : kClasses) {
    if (held == Held::No || c.name != "Extra") out.emplace_back(c.name);
  }
  return out;
}

bool is_class_choice(const Str<8>& cls, Held held) {
  for (const ClassMask& c : kClasses) {
    if (cls == Str<8>(c.name)) return held == Held::No || c.name != "Extra";
  }
  return false;
}

Mask class_mask(const Str<8>& cls) {
  for (const ClassMask& c : kClasses) {
    if (cls == c.name) return c.mask;
  }
  return 0;
}

Mask with_code_implications(Mask m) {
  if (m & k1C) m |= k1B | k1A;
  if (m & k1B) m |= k1A;
  return m;
}

Str<8> class_of_mask(Mask m) {
  m = with_code_implications(m);
  for (const ClassTest& t : kClassTests) {
    const bool passes = t.exact ? (m & ~(k1A | k1B)) == t.needs : (m & t.needs) == t.needs;
    if (passes) return Str<8>(t.cls);
  }
  return Str<8>("None");
}

Effective effective_class(const Str<8>& held, Elements& elements, Short slots) {
  Effective r;
  Mask mask = class_mask(held);
  for (int n = 1; n <= 8; ++n) {
    Str<8>& v = elements[static_cast<std::size_t>(n - 1)];
    const Mask b = bit_of(n);
    if ((mask & b) != 0 && !v.blank()) {
      v.clear();
      r.cleared = true;
    }
    const Value kind = value_kind(n, v, slots);
    if (kind == Value::Credit || kind == Value::CsceDate) mask = static_cast<Mask>(mask | b);
    if (kind == Value::Fail || kind == Value::Slot) mask = static_cast<Mask>(mask & ~b);
  }
  r.cls = class_of_mask(mask);
  // A pass at a higher code speed gives credit for the lower ones.
  for (int higher : {3, 2}) {
    if (!(elements[static_cast<std::size_t>(higher - 1)] == kPass)) continue;
    for (int lower = 1; lower < higher; ++lower) {
      Str<8>& v = elements[static_cast<std::size_t>(lower - 1)];
      const Value kind = value_kind(lower, v, slots);
      if (kind == Value::Wants || kind == Value::Slot) {
        v.clear();
        r.cleared = true;
      }
    }
  }
  return r;
}

bool EFFCLASS(frame::Program& p) {
  p.gNewEl = p.HAM.Elements;
  const Effective r = effective_class(p.HAM.Class, p.gNewEl, p.SES.Slots);
  p.HAM.Elements = p.gNewEl;
  p.HAM.EffClass = r.cls;
  return r.cleared;
}

}  // namespace koba::elements
