#include "platform/processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace koba::platform {
namespace {

// A station is known by its process number and the moment that process started: the number
// of a process that ended runs no more, and a running one keeps its start.
TEST(ProcessesTest, AProcessRunsUntilItEndsAndKeepsItsStart) {
  const std::int64_t self = own_process();
  EXPECT_TRUE(process_alive(self));
  const std::int64_t start = process_start(self);
  EXPECT_GT(start, 0);
  EXPECT_EQ(process_start(self), start);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    char c = 0;
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(process_alive(child));
  EXPECT_GE(process_start(child), start);
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(process_alive(child));
  EXPECT_EQ(process_start(child), 0) << "an ended process has no start";
}

TEST(ProcessesTest, NoProcessHasANumberBelowOne) {
  for (std::int64_t pid : {0, -1}) EXPECT_FALSE(process_alive(pid)) << pid;
}

}  // namespace
}  // namespace koba::platform
