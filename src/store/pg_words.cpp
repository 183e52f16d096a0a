// What the PostgreSQL store reads in libpq's words and a connection's settings (pg_store.h):
// plain text work without libpq, kept in the programs beside the store's module, which uses it.
#include <string>
#include <string_view>

#include "platform/text.h"
#include "store/pg_store.h"

namespace koba::store {

std::string reason_in(const std::string& words) {
  std::string_view s(words);
  s = s.substr(0, s.find('\n'));
  constexpr std::string_view kFailed = "failed: ";
  if (const std::size_t at = s.rfind(kFailed); at != std::string_view::npos) s.remove_prefix(at + kFailed.size());
  for (std::string_view severity : {"FATAL:  ", "ERROR:  "}) {
    if (s.substr(0, severity.size()) == severity) s.remove_prefix(severity.size());
  }
  return std::string(platform::trim(s, " \t\r"));
}

bool unverified_remote(const std::string& host, const std::string& hostaddr, const std::string& sslmode) {
  if (sslmode == "verify-full") return false;
  if (host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost") return false;
  const std::string& address = hostaddr.empty() ? host : hostaddr;
  return !(address.rfind("127.", 0) == 0 || address == "::1");
}

}  // namespace koba::store
