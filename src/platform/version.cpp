#include "platform/version.h"

#include <fmt/format.h>

#include "platform/dates.h"

// KOBA_BUILD_VERSION and KOBA_BUILD_KIND come from the build: the project's version (the
// package's) and the build type, with the sanitizers where they are built in; KOBA_BUILD_STAMP
// is the two together, as each module is stamped with them too.

namespace koba::platform {

std::string_view build_stamp() { return KOBA_BUILD_STAMP; }

std::int32_t release_date() { return day_from_ymd(1995, 4, 8); }

std::string version_text(std::string_view program) {
  std::string kind = KOBA_BUILD_KIND;
#if defined(__clang__)
  kind += fmt::format("{}clang {}", kind.empty() ? "" : ", ", __clang_version__);
#elif defined(__GNUC__)
  kind += fmt::format("{}g++ {}.{}.{}", kind.empty() ? "" : ", ", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#endif
  return fmt::format("{} {} ({})\nbuild {} ({})", program, kProgramVersion, format_date_short(release_date()),
                     KOBA_BUILD_VERSION, kind);
}

}  // namespace koba::platform
