#include "candidates/autoprint.h"

#include "frame/startup.h"
#include "frame/write.h"

namespace koba::candidates {

using frame::Program;

namespace {

// The switch into this station's configuration record, read afresh under the file's lock into
// a record of the step's own; DEF takes the record as written.
void store_switch(Program& p) {
  const store::Flag wanted = p.gPrintEnabled;
  (void)frame::write_step(p, [&]() -> frame::Step {
    store::OwnRecord<store::DefaultsRecord> configuration(p.store, store::FileId::Defaults);
    store::RecordFile& defaults = configuration.file;
    if (!defaults.lock(store::Wait::No)) return frame::failed(defaults);
    bool read = defaults.get_recno(p.gDefPtr);
    if (!read && defaults.error() == store::Err::RecordNotFound) {
      // Deleted meanwhile: the active configuration serves, found through this step's record.
      frame::LOADEFAULTS(p);
      read = defaults.error() == store::Err::None;
    }
    frame::Step s = frame::failed(defaults);
    if (read) {
      configuration.record.PrintEnabled = wanted;
      s = frame::checked(defaults.put(), defaults);
      if (s.end == frame::StepEnd::Written) s = frame::written([record = configuration.record](Program& q) { q.DEF = record; });
    }
    defaults.unlock();
    return s;
  });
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
