// What each backend offers besides a station's connection: making, counting and removing a data
// set's nine files, the plain-SQL name of a file's table, and an address as it may be shown.
// One object per backend, reached through open_store.h; the PostgreSQL one lives in that
// backend's own files, so that it may be built as a module loaded only when a data set needs it.
#pragma once
#include <memory>
#include <string>

#include "store/open_store.h"

namespace koba::store {

class BackendModule {
 public:
  virtual ~BackendModule() = default;
  [[nodiscard]] virtual std::unique_ptr<Store> connect(std::string folder, platform::Clock& clock,
                                                       StoreOptions options) const = 0;
  // See create_data_set(), count_data_set_files() and remove_data_set() in open_store.h.
  virtual Err create(const std::string& folder, const StoreOptions& options, std::string* message) const = 0;
  [[nodiscard]] virtual int count(const std::string& folder, const StoreOptions& options, std::string* message) const = 0;
  virtual void remove(const std::string& folder, const StoreOptions& options, ControlFile control) const = 0;
  [[nodiscard]] virtual std::string table(FileId file) const = 0;
  // See without_password() in open_store.h: an address of this backend as it may be shown.
  [[nodiscard]] virtual std::string without_password(const std::string& where) const { return where; }
};

[[nodiscard]] const BackendModule& sqlite_module();
[[nodiscard]] const BackendModule& postgres_module();

}  // namespace koba::store
