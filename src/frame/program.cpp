#include "frame/program.h"

#include <fstream>
#include <sstream>

#include "platform/dates.h"

namespace koba::frame {

using store::FileId;

Program::Program(Environment env)
    : clock(env.clock),
      runner(env.runner),
      folder(std::move(env.folder)),
      kobasort(std::move(env.kobasort)),
      free_memory(env.free_memory ? std::move(env.free_memory) : available_memory),
      console(env.terminal, env.clock),
      store(folder, env.clock) {
  gRelDate = platform::day_from_ymd(1995, 4, 8);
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
}

Program::~Program() = default;

long long available_memory() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  long long kb = 0;
  std::string unit;
  while (in >> name >> kb >> unit) {
    if (name == "MemAvailable:") return kb * 1024;
  }
  return 0;
}

}  // namespace koba::frame
