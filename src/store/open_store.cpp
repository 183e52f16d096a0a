#include "store/open_store.h"

#include "store/sqlite_store.h"

namespace koba::store {

std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock, StoreOptions options) {
  switch (options.backend) {
    case Backend::Sqlite: break;
  }
  return std::make_unique<SqliteStore>(std::move(folder), clock, std::move(options));
}

}  // namespace koba::store
