/*
 * Checks the line parser on whole, old, damaged and empty texts, then the gauge on a temporary
 * file whose contents change while it is open.
 */
#include "platform/memory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(AvailableMemory, TheMemAvailableLine) {
  struct Case {
    const char* text;
    std::optional<long long> bytes;
  } cases[] = {
      {"MemTotal:       24680644 kB\nMemFree:        23984020 kB\nMemAvailable:   24299336 kB\nBuffers: 1 kB\n",
       24299336LL * 1024},
      {"MemAvailable: 7 kB", 7 * 1024},
      {"MemTotal:       24680644 kB\nMemFree:        23984020 kB\n", std::nullopt},  // an old kernel
      {"XMemAvailable:  5 kB\n", std::nullopt},
      {"MemAvailable:   kB\n", std::nullopt},
      {"MemAvailable:   12", std::nullopt},  // cut short
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mem_available_bytes(c.text), c.bytes) << c.text;
}

TEST(AvailableMemory, TheGaugeReadsItsFileAfreshEachTime) {
  // The process number in the name keeps test runs at the same time from sharing a file.
  const std::string path = (std::filesystem::temp_directory_path() / ("koba-meminfo-" + std::to_string(::getpid()))).string();
  { std::ofstream(path) << "MemTotal: 100 kB\nMemAvailable:  40 kB\n"; }
  // The gauge opens the path once, here, so the file must exist by now. The later rewrite
  // truncates the same file, and the open descriptor sees the new text.
  const MemoryGauge gauge(path.c_str());
  EXPECT_EQ(gauge.available(), 40 * 1024);
  { std::ofstream(path) << "MemTotal: 100 kB\nMemAvailable:  9 kB\n"; }  // the same file, rewritten
  EXPECT_EQ(gauge.available(), 9 * 1024);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace koba::platform
