// This machine's processes as a station sees them: its own number and name, and whether
// another process (a station that registered with its number) still runs. A process number
// may be taken again by a later process once its own has ended, so a station is known by its
// number together with the moment its process started.
#pragma once
#include <cstdint>
#include <string>

namespace koba::platform {

// The number of this process.
[[nodiscard]] std::int64_t own_process();
// Whether a process with this number runs (one of another user's counts too).
[[nodiscard]] bool process_alive(std::int64_t pid);
// When a process started, in clock ticks since the machine started; 0 when unknown.
[[nodiscard]] std::int64_t process_start(std::int64_t pid);
// This machine's name ("?" when it cannot be had).
[[nodiscard]] std::string host_name();

}  // namespace koba::platform
