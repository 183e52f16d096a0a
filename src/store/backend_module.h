// What each backend offers besides a station's connection: making, counting and removing a data
// set's nine files, the plain-SQL name of a file's table, and an address as it may be shown.
// One object per backend, reached through open_store.h. The PostgreSQL one is the entry point of
// that backend's module (platform/module.h), loaded only when a data set is in a database.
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
  // See without_password() in open_store.h: an address of this backend as it may be shown, once
  // the usual forms of a password are taken out of it.
  [[nodiscard]] virtual std::string without_password(const std::string& where) const { return where; }
};

[[nodiscard]] const BackendModule& sqlite_module();

// The PostgreSQL store's module and its entry point, which returns the backend's object.
inline constexpr const char* kPostgresModuleFile = "koba-postgres.so";
inline constexpr const char* kPostgresModuleEntry = "koba_postgres_module";
using PostgresModuleEntry = const BackendModule* (*)();

}  // namespace koba::store
