// A log is only ever written into this user's own regular file: what another user could plant
// at a log's path (a link, a pipe, a hard link, a file of theirs) is refused at once, the file
// behind it stays as it was, and the program says once why that log is not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "log/file_append.h"
#include "log/file_logger.h"
#include "log/log_file_check.h"
#include "log/protocol_log.h"
#include "support/recording_backend.h"
#include "support/temporary_home.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleCapture;
using testing::TemporaryHome;

struct Planted {
  const char* what;
  std::function<void(const fs::path& log, const fs::path& victim)> plant;
  const char* problem;  // nullptr: written as usual
};

const std::vector<Planted>& plantedObjects() {
  static const std::vector<Planted> cases = {
      {"nothing", [](const fs::path&, const fs::path&) {}, nullptr},
      {"this user's file", [](const fs::path& log, const fs::path&) { TemporaryHome::write(log, "before\n"); },
       nullptr},
      {"symbolic link to a file", [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log); },
       "is a symbolic link"},
      {"dangling symbolic link",
       [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim.string() + ".new", log); },
       "is a symbolic link"},
      {"hard link to another file",
       [](const fs::path& log, const fs::path& victim) { fs::create_hard_link(victim, log); },
       "has other names (hard links)"},
      {"named pipe", [](const fs::path& log, const fs::path&) { ::mkfifo(log.c_str(), 0666); },
       "is not a regular file"},
  };
  return cases;
}

TEST(LogFileSafety, PlantedObjectsAreNeverWrittenThrough) {
  for (const auto& c : plantedObjects()) {
    SCOPED_TRACE(c.what);
    TemporaryHome home;
    const auto log = home.path() / "log.txt";
    const auto victim = home.path() / "victim";
    TemporaryHome::write(victim, "secret\n");
    c.plant(log, victim);
    const auto start = std::chrono::steady_clock::now();
    const auto failure = appendLineToFile(log, "line\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(TemporaryHome::read(victim), "secret\n") << "written through";
    EXPECT_FALSE(fs::exists(victim.string() + ".new")) << "created through a dangling link";
    if (c.problem == nullptr) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(logFileProblem(log), "");
      EXPECT_TRUE(TemporaryHome::read(log).ends_with("line\n"));
    } else {
      EXPECT_EQ(failure, log.string() + ": " + c.problem);
      EXPECT_EQ(logFileProblem(log), c.problem);
    }
  }
}

TEST(LogFileSafety, FileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TemporaryHome home;
  const auto log = home.path() / "log.txt";
  TemporaryHome::write(log, "theirs\n");
  ASSERT_EQ(::chown(log.c_str(), 47113, 47113), 0);
  EXPECT_EQ(appendLineToFile(log, "line\n"), log.string() + ": belongs to another user");
  EXPECT_EQ(TemporaryHome::read(log), "theirs\n");
}

// A root run with another user's home (sudo -E): the application log's header and lines never
// reach a file through a planted link, and the check names both logs once.
TEST(LogFileSafety, LoggersWriteNothingThroughALinkAndTheCheckSaysSo) {
  TemporaryHome home;
  const auto victim = home.path() / "victim";
  TemporaryHome::write(victim, "secret\n");
  fs::create_directories(home.applicationLog().parent_path());
  fs::create_directories(home.protocolLog().parent_path());
  fs::create_symlink(victim, home.applicationLog());
  fs::create_symlink(victim, home.protocolLog());
  {
    const auto logger = FileLogger::createForTesting(home.applicationLog());
    logger->writeToFile("a line");
    logger->clearLog();
    logger->flush();
  }
  ConsoleCapture console;
  sfwepLogBoth("a protocol line");
  EXPECT_EQ(TemporaryHome::read(victim), "secret\n");
  EXPECT_TRUE(fs::is_symlink(home.protocolLog()));
  const auto refused = refusedLogFiles();
  ASSERT_EQ(refused.size(), 2U);
  EXPECT_EQ(refused[0], "not writing the protocol log " + home.protocolLog().string() + ": it is a symbolic link");
  EXPECT_EQ(refused[1],
            "not writing the application log " + home.applicationLog().string() + ": it is a symbolic link");
}

TEST(LogFileSafety, HeaderIsNeverWrittenThroughAPlantedTemporary) {
  TemporaryHome home;
  const auto victim = home.path() / "victim";
  TemporaryHome::write(victim, "secret\n");
  fs::create_directories(home.applicationLog().parent_path());
  fs::path temporary = home.applicationLog();
  temporary += ".tmp-" + std::to_string(::getpid());
  fs::create_symlink(victim, temporary);
  EXPECT_FALSE(replaceLogFile(home.applicationLog(), "header\n"));
  EXPECT_EQ(TemporaryHome::read(victim), "secret\n");
}

}  // namespace
}  // namespace korvane
