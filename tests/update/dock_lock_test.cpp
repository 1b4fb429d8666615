// One program per dock: the lock file's exclusion, who it names, and that it vanishes with
// its holder however the holder ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"
#include "update/dock_lock.h"

namespace korvane {
namespace {

TEST(DockLockTest, SecondHolderIsRefusedWithTheFirstOnesNameAndPid) {
  testing::TempDir dir;
  DockHolder holder;
  auto first = DockLock::tryAcquire("1-2.3", holder, dir.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(DockLock::tryAcquire("1-2.3", holder, dir.path()));
  EXPECT_EQ(holder.program, program_invocation_short_name);
  EXPECT_EQ(holder.pid, ::getpid());
  EXPECT_NE(dockBusyText(holder).find("(process " + std::to_string(::getpid()) + ")"), std::string::npos);
  EXPECT_TRUE(DockLock::tryAcquire("1-2.4", holder, dir.path())) << "another dock is free";
  first.reset();
  EXPECT_TRUE(DockLock::tryAcquire("1-2.3", holder, dir.path())) << "released with its holder";
}

TEST(DockLockTest, ExclusionVanishesWhenItsHolderIsKilled) {
  testing::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DockHolder ignored;
    auto lock = DockLock::tryAcquire("3-1", ignored, dir.path());
    const char byte = lock ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  DockHolder holder;
  EXPECT_FALSE(DockLock::tryAcquire("3-1", holder, dir.path()));
  EXPECT_EQ(holder.pid, child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(DockLock::tryAcquire("3-1", holder, dir.path())) << "a killed holder left a stale lock";
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(DockLockTest, AnyLocationTextMakesOneFileName) {
  const auto file = DockLock::lockFile("/run/lock", "1-\xff/../x");
  EXPECT_EQ(file.parent_path(), "/run/lock");
  EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
}

}  // namespace
}  // namespace korvane
