// The program's version and release date, as the main menu, the session files and the filing
// data show them, and what `--version` says: those, and the version of the build (the package
// it was built as) with its kind and compiler.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace koba::platform {

inline constexpr std::string_view kProgramVersion = "2.0";

// The release date as a day number (8 April 1995).
[[nodiscard]] std::int32_t release_date();

// The lines of `PROGRAM --version` (without a new line after the last):
//   koba 2.0 ( 4/08/95)        (the date as the main menu shows it)
//   build 2.0.0 (RelWithDebInfo, g++ 12.2.0)
[[nodiscard]] std::string version_text(std::string_view program);

// The build a program or module belongs to, its version and kind ("2.0.0 RelWithDebInfo"): a
// module is used only by a program of the same build (module.h).
[[nodiscard]] std::string_view build_stamp();

}  // namespace koba::platform
