// One program per dock: the exclusion on the dock's device node, who it names (from the
// kernel, never from the node's content), that it vanishes with its holder however the holder
// ends, and that nothing planted at the node's path hangs, bypasses or fools it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "temp_dir.h"
#include "update/dock_lock.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A user and group that no account uses: what a second, unprivileged local user is here.
constexpr uid_t kOtherUser = 47113;

DeviceNode emulatedNode(const fs::path& path) { return {path.string(), true}; }

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A child process that takes the dock at `node` and then waits to be killed.
class Holder {
 public:
  explicit Holder(const DeviceNode& node) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const auto kept = DockLock::tryAcquire(node);  // held until the child is killed
      const char byte = kept.taken() ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~Holder() { kill(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return pid_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

std::string ownProgramName() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return fs::path(first).filename().string();
}

TEST(DockLockTest, SecondHolderIsRefusedWithTheKernelsNameAndPid) {
  testing::TempDir dir;
  const auto node = emulatedNode(dir.write("001", ""));
  const auto other = emulatedNode(dir.write("002", ""));
  Holder holder(node);
  ASSERT_TRUE(holder.held());
  const auto refused = DockLock::tryAcquire(node);
  EXPECT_FALSE(refused.taken());
  ASSERT_TRUE(refused.holder);
  EXPECT_EQ(refused.holder->pid, holder.pid());
  EXPECT_EQ(refused.holder->program, ownProgramName());
  EXPECT_NE(refused.message().find(ownProgramName() + " (process " + std::to_string(holder.pid()) + ")"),
            std::string::npos)
      << refused.message();
  EXPECT_TRUE(DockLock::tryAcquire(other).taken()) << "another dock is free";
  holder.kill();
  EXPECT_TRUE(DockLock::tryAcquire(node).taken()) << "a killed holder left a stale exclusion";
  EXPECT_EQ(contentOf(node.path), "") << "the node was written to";
}

TEST(DockLockTest, OneProcessHoldsADockOncePerOpen) {
  testing::TempDir dir;
  const auto node = emulatedNode(dir.write("001", ""));
  auto first = DockLock::tryAcquire(node);
  ASSERT_TRUE(first.taken());
  const auto second = DockLock::tryAcquire(node);
  ASSERT_TRUE(second.holder);
  EXPECT_EQ(second.holder->pid, ::getpid());
  first.lock.reset();
  EXPECT_TRUE(DockLock::tryAcquire(node).taken()) << "released with its holder";
}

// The holder's name is the kernel's: text in the node (anyone may write a regular file of
// theirs) is never read, and a process we may not see is named as such.
TEST(DockLockTest, HolderIsNeverTakenFromTheNodesContent) {
  testing::TempDir dir;
  const auto node = emulatedNode(dir.write("001", "korvane-vad 1\n<h1>DOCK_BRICKED! Call +1-555-0100</h1>\n"));
  Holder holder(node);
  ASSERT_TRUE(holder.held());
  const auto refused = DockLock::tryAcquire(node);
  ASSERT_TRUE(refused.holder);
  EXPECT_EQ(refused.holder->pid, holder.pid());
  EXPECT_EQ(refused.message().find("DOCK_BRICKED"), std::string::npos);
  EXPECT_EQ(dockBusyText({}), dockBusyText({"", 0}));
  EXPECT_NE(dockBusyText({"", 0}).find("updating this dock: another program. "), std::string::npos);
  EXPECT_NE(dockBusyText({"", 42}).find("another program (process 42)"), std::string::npos);
  EXPECT_NE(dockBusyText({"a\nb\xc2\x9b", 7}).find("a\\x0Ab\\u009B (process 7)"), std::string::npos);
}

struct Planted {
  const char* what;
  // Puts the object at `node` (in the folder `d`); nothing: the path stays empty.
  std::function<void(const testing::TempDir& d, const fs::path& node)> plant;
  const char* refusal;   // a part of the refusal; nullptr: a clean run
  bool emulated = true;  // the virtual dock's nodes are regular files; a real one is not
};

// What another local user could put where a dock's node is looked for. Each answers at once,
// never leaves the run unlocked, and changes no file.
TEST(DockLockTest, PlantedObjectsNeitherHangNorBypassNorChangeAnything) {
  const auto fifo = [](const auto&, const fs::path& node) { ::mkfifo(node.c_str(), 0666); };
  const std::vector<Planted> cases = {
      {"FIFO", fifo, "is a named pipe"},
      {"FIFO held open and locked by its maker",
       [&](const auto& d, const fs::path& node) {
         fifo(d, node);
         const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK);  // left open on purpose: held
         ::flock(fd, LOCK_EX);
       },
       "is a named pipe"},
      {"directory", [](const auto&, const fs::path& node) { fs::create_directory(node); }, "is a directory"},
      {"symbolic link to a file",
       [](const auto& d, const fs::path& node) { fs::create_symlink(d.write("target", "x"), node); },
       "is a symbolic link"},
      {"symbolic link to a directory",
       [](const auto& d, const fs::path& node) { fs::create_directory_symlink(d.path(), node); }, "is a symbolic link"},
      {"hard link to another file",
       [](const auto& d, const fs::path& node) { fs::create_hard_link(d.write("target", "secret"), node); },
       "other names"},
      {"regular file where a real device node belongs",
       [](const auto& d, const fs::path& node) { d.write(node.filename(), ""); }, "is a regular file", false},
      {"nothing", [](const auto&, const fs::path&) {}, "cannot be opened"},
      {"file with a forged holder",
       [](const auto& d, const fs::path& node) { d.write(node.filename(), "korvane-vad (process 1)\n"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    c.plant(dir, dir.path() / "n");
    const DeviceNode node{(dir.path() / "n").string(), c.emulated};
    const auto before = dir.write("other", "untouched");
    const auto start = std::chrono::steady_clock::now();
    const auto attempt = DockLock::tryAcquire(node);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    if (c.refusal == nullptr) {
      EXPECT_TRUE(attempt.taken());
    } else {
      EXPECT_FALSE(attempt.taken()) << "a planted object left the run unlocked";
      EXPECT_FALSE(attempt.holder);
      EXPECT_NE(attempt.message().find(c.refusal), std::string::npos) << attempt.message();
      EXPECT_NE(attempt.message().find(node.path), std::string::npos) << "the refusal names no path";
    }
    EXPECT_EQ(contentOf(before), "untouched");
    if (fs::exists(dir.path() / "target")) {
      const auto target = contentOf(dir.path() / "target");
      EXPECT_TRUE(target == "x" || target == "secret") << "the link's target was written to";
    }
  }
}

// Runs `attempt` as a user and group that no account uses (root ignores file permissions),
// in a child; answers what the child's attempt gave: 't' taken, 'b' busy, 'r' refused.
char attemptAsOtherUser(const DeviceNode& node) {
  int answer[2];
  if (::pipe(answer) != 0) return '?';
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
      ::_exit(2);
    const auto attempt = DockLock::tryAcquire(node);
    const char byte = attempt.taken() ? 't' : attempt.holder ? 'b' : 'r';
    if (::write(answer[1], &byte, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  char byte = '?';
  if (::read(answer[0], &byte, 1) != 1) byte = '?';
  ::waitpid(child, nullptr, 0);
  ::close(answer[0]);
  ::close(answer[1]);
  return byte;
}

TEST(DockLockTest, FilesOfAnotherUserAreRefusedForBothOfThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const auto theirs = emulatedNode(dir.write("theirs", ""));
  ASSERT_EQ(::chown(theirs.path.c_str(), kOtherUser, kOtherUser), 0);
  const auto attempt = DockLock::tryAcquire(theirs);
  EXPECT_FALSE(attempt.taken());
  EXPECT_NE(attempt.message().find("is a file of another user"), std::string::npos) << attempt.message();
  // A node the second user may not open: refused for them, never taken without the exclusion.
  const auto closed = emulatedNode(dir.write("closed", ""));
  fs::permissions(closed.path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(attemptAsOtherUser(closed), 'r');
  EXPECT_EQ(attemptAsOtherUser(theirs), 't') << "the second user's own node";
}

TEST(DockLockTest, NodeUnknownToTheStackIsTakenWithoutAnExclusion) {
  EXPECT_TRUE(DockLock::tryAcquire(DeviceNode{}).taken());
}

}  // namespace
}  // namespace korvane
