#include "candidates/autoprint.h"

#include "frame/startup.h"
#include "frame/write.h"

namespace koba::candidates {

using frame::Program;

namespace {

// The switch into this station's configuration record, under the file's lock.
void store_switch(Program& p) {
  const store::Flag wanted = p.gPrintEnabled;
  const store::DefaultsRecord in_memory = p.DEF;
  store::RecordFile& defaults = p.DEFAULTS();
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    p.DEF = in_memory;
    if (!defaults.lock(store::Wait::No)) return frame::failed(defaults);
    bool read = defaults.get_recno(p.gDefPtr);
    if (!read && defaults.error() == store::Err::RecordNotFound) {
      frame::LOADEFAULTS(p);  // deleted meanwhile: the active configuration serves
      read = defaults.error() == store::Err::None;
    }
    frame::Step s = frame::failed(defaults);
    if (read) {
      p.DEF.PrintEnabled = wanted;
      s = frame::checked(defaults.put(), defaults);
    }
    defaults.unlock();
    return s;
  });
  if (end != frame::StepEnd::Written) p.DEF = in_memory;
  p.DEF.PrintEnabled = wanted;
}

}  // namespace

void TOGGLEPRINT(Program& p) {
  const bool switching_on = p.gPrintEnabled == "N";
  p.gPrintEnabled = switching_on ? "Y" : "N";
  store_switch(p);
  if (!switching_on) return;
  if (p.DEF.AutoPrint610 == "Y" && p.catch_up_610) p.catch_up_610(p);
  if (p.DEF.AutoPrintCsce == "Y" && p.catch_up_csce) p.catch_up_csce(p);
}

}  // namespace koba::candidates
