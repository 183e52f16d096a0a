/*
 * Two edits made in place on p.HAM; neither calls a save, so the change lasts only if the caller
 * stores the record.
 */
#include "candidates/standing.h"

#include "elements/values.h"
#include "frame/messages.h"

namespace koba::candidates {

void NOCODER(frame::Program& p) {
  for (std::size_t i : {std::size_t{3}, std::size_t{4}}) {  // 2 and 3A
    if (p.HAM.Elements[i].blank()) p.HAM.Elements[i] = elements::kWants;
  }
  // Copied whole, so elements left as they were match too.
  p.gNewEl = p.HAM.Elements;
}

bool REINCARNATE(frame::Program& p) {
  if (p.HAM.Completed == "N") return false;
  p.HAM.Completed = "N";
  p.HAM.CsceState = "N";
  p.HAM.Req610 = "N";
  (void)frame::ERRFUNC(p, frame::Msg::Uncompleted, frame::Box::B);
  return true;
}

}  // namespace koba::candidates
