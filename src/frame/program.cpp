#include "frame/program.h"

#include <memory>

#include "frame/waiting.h"
#include "platform/memory.h"
#include "platform/version.h"

namespace koba::frame {

using store::FileId;

namespace {
// The store tells its waits in the waiting window, unless the caller watches them itself.
store::StoreOptions watched(store::StoreOptions options, Program& p) {
  if (!options.on_waiting) options.on_waiting = store_wait_watcher(p);
  return options;
}
}  // namespace

Program::Program(Environment env)
    : clock(env.clock),
      runner(env.runner),
      folder(std::move(env.folder)),
      kobasort(std::move(env.kobasort)),
      free_memory(env.free_memory ? std::move(env.free_memory)
                                  : [gauge = std::make_shared<platform::MemoryGauge>()] { return gauge->available(); }),
      console(env.terminal, env.clock),
      station(platform::station_name()),
      log(folder + "/" + platform::kLogFileName),
      store_owner_(store::open_store(folder, env.clock, watched(env.store_options, *this))),
      store(*store_owner_),
      backend(env.store_options.backend),
      database(env.store_options.database) {
  gVersion = platform::kProgramVersion;
  gRelDate = platform::release_date();
  ports = print::read_port_settings(folder);
  store.bind(FileId::Defaults, DEF);
  store.bind(FileId::ElemStat, ELE);
  store.bind(FileId::VecList, VEC);
  store.bind(FileId::Location, LOC);
  store.bind(FileId::Session, SES);
  store.bind(FileId::Victims, HAM);
  store.bind(FileId::Victimg, VIC);
  store.bind(FileId::AttVe, ATT);
  store.bind(FileId::VeInfo, VES);
  // No write may wait for a person: a key is never waited for inside a transaction.
  console.set_wait_guard([this] {
    if (store.in_transaction() || store.holding()) throw KeyWaitInsideWrite();
  });
}

Program::~Program() = default;

}  // namespace koba::frame
