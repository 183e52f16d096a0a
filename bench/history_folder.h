// A data folder as koba init makes it with a history of `rows` candidates (fill_record), for the
// benchmarks that run in the process; `more` adds, in the same transaction, what a benchmark
// needs beside them.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include "app/data_folder.h"
#include "support/test_station.h"
#include "workload.h"

namespace koba::bench {

inline void fill_history_folder(const std::string& folder, int rows, platform::FakeClock& clock,
                                const std::function<void(frame::Program&)>& more = {}) {
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < rows; ++i) {
    fill_record(s.p.VIC, i);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  if (more) more(s.p);
  if (t.commit() != store::Err::None) std::abort();
}

}  // namespace koba::bench
