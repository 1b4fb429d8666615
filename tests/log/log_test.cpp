// The two log files in a temporary home: the protocol log written by sfwepLogBoth and the
// application log kept by FileLogger, their folders, and logs that cannot be written; and
// console lines sent to a file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "log/console.h"
#include "log/file_logger.h"
#include "log/protocol_log.h"
#include "log/user_dirs.h"
#include "support/recording_backend.h"
#include "support/temporary_home.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleCapture;
using testing::TemporaryHome;
using Lines = std::vector<std::string>;

// regex_match must cover the whole text, so expectations account for every stamp and newline.
const std::string kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )";
const std::string kSeparator = "=====================================";

bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// $HOME expands to the given home, quoted absolute paths stay as written, and an unquoted value
// gives nothing. An escaped quote is kept, and spaces around the key, '=' and the value are
// allowed. The last of duplicate keys wins, and a key must match exactly, not as a prefix.
TEST(UserDirs, ParsesTheUserDirsFile) {
  const fs::path home = "/home/ann";
  const std::string file =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/ann docs\"\n"
      "XDG_MUSIC_DIR=\"$HOME\"\n"
      "XDG_VIDEOS_DIR=relative/path\n"
      "XDG_PICTURES_DIR=\"$HOME/Pic\\\"s\"\n"
      "  XDG_TEMPLATES_DIR = \"$HOME/T\"  \n"
      "XDG_PUBLICSHARE_DIR=\"$HOME/old\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOME/new\"\n";
  struct Case {
    const char* key;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases{
      {"XDG_DOWNLOAD_DIR", home / "Telechargements"},
      {"XDG_DOCUMENTS_DIR", fs::path("/data/ann docs")},
      {"XDG_MUSIC_DIR", home},
      {"XDG_VIDEOS_DIR", std::nullopt},
      {"XDG_PICTURES_DIR", home / "Pic\"s"},
      {"XDG_TEMPLATES_DIR", home / "T"},
      {"XDG_PUBLICSHARE_DIR", home / "new"},
      {"XDG_DESK", std::nullopt},
      {"XDG_DESKTOP", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUserDirsEntry(file, c.key, home), c.expected) << c.key;
}

// With no user-dirs file, the home's Downloads and Documents folders are used and made on demand.
TEST(UserDirs, FallsBackToHomeFoldersAndCreatesThem) {
  TemporaryHome home;
  const auto downloads = userDownloadsDir();
  ASSERT_TRUE(downloads);
  EXPECT_EQ(*downloads, home.path() / "Downloads");
  EXPECT_TRUE(fs::is_directory(*downloads));
  EXPECT_EQ(userDocumentsDir(), home.path() / "Documents");
}

// XDG_CONFIG_HOME moves where user-dirs.dirs is read. A key missing from that file falls back to
// home/Documents, not to the earlier file's entry.
TEST(UserDirs, FollowsTheUserDirsFileInTheConfigFolder) {
  TemporaryHome home;
  TemporaryHome::write(home.path() / ".config" / "user-dirs.dirs",
                       "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers/Work\"\n");
  EXPECT_EQ(userDownloadsDir(), home.path() / "Fetched");
  EXPECT_EQ(userDocumentsDir(), home.path() / "Papers" / "Work");
  EXPECT_TRUE(fs::is_directory(home.path() / "Papers" / "Work"));

  ::setenv("XDG_CONFIG_HOME", (home.path() / "elsewhere").c_str(), 1);
  TemporaryHome::write(home.path() / "elsewhere" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Other\"\n");
  EXPECT_EQ(userDownloadsDir(), home.path() / "Other");
  EXPECT_EQ(userDocumentsDir(), home.path() / "Documents");  // not named there
}

// A regular file where the fallback folder belongs gives an empty optional instead of a path.
TEST(UserDirs, NoFolderWhenItCannotBeMade) {
  TemporaryHome home;
  TemporaryHome::write(home.path() / "Downloads", "a file where the folder should be");
  EXPECT_FALSE(userDownloadsDir());
}

TEST(UserDirs, HomeFromThePasswordDatabaseWhenHomeIsUnset) {
  TemporaryHome home;
  ::unsetenv("HOME");
  // With HOME unset, the expected home comes from the password entry of the real user id.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(userHomeDir(), fs::path(entry->pw_dir));
}

class ProtocolLogTest : public ::testing::Test {
 protected:
  std::string logText() { return TemporaryHome::read(home.protocolLog()); }
  TemporaryHome home;
  // Members are built in declaration order, so the temporary home exists before console capture
  // starts.
  ConsoleCapture console;
};

// Unlike FileLogger's file, the protocol log gets no header when created.
TEST_F(ProtocolLogTest, FirstLineCreatesTheFileWithoutHeader) {
  sfwepLogBoth("Sending SFWi for unsecure_update flow");
  EXPECT_TRUE(matches(logText(), kStamp + "Sending SFWi for unsecure_update flow\n")) << logText();
  EXPECT_EQ(console.lines(), Lines{"Sending SFWi for unsecure_update flow"});
}

TEST_F(ProtocolLogTest, LinesAreAppendedInOrder) {
  TemporaryHome::write(home.protocolLog(), "earlier run\n");
  sfwepLogBoth("one");
  sfwepLogBoth("");
  sfwepLogBoth("two\nthree");
  // An empty message still gets its own stamped line. An embedded newline is written as is, so
  // only the first physical line carries a stamp.
  EXPECT_TRUE(matches(logText(), "earlier run\n" + kStamp + "one\n" + kStamp + "\n" + kStamp + "two\nthree\n"))
      << logText();
  EXPECT_EQ(console.lines(), (Lines{"one", "", "two\nthree"}));
}

// Two threads write 200 lines each of 3001 characters. Every physical line must be one stamp, one
// tag and 3000 x's, and there must be exactly 400 lines; an interleaved write breaks the pattern
// or the count.
TEST_F(ProtocolLogTest, ConcurrentWritersNeverInterleaveInsideALine) {
  const std::string longText(3000, 'x');
  auto writer = [&](char tag) {
    for (int i = 0; i < 200; ++i) sfwepLogBoth(std::string(1, tag) + longText);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  std::istringstream lines(logText());
  std::string line;
  int count = 0;
  const std::regex pattern(kStamp + "[ab]" + std::string(3000, 'x'));
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_TRUE(std::regex_match(line, pattern)) << line.substr(0, 80);
  }
  EXPECT_EQ(count, 400);
}

// A blocked Downloads folder skips the file silently: no DEBUG line, unlike a failed write below.
TEST_F(ProtocolLogTest, NoDownloadsFolderLeavesTheConsoleLineOnly) {
  TemporaryHome::write(home.path() / "Downloads", "a file where the folder should be");
  sfwepLogBoth("hello");
  EXPECT_EQ(console.lines(), Lines{"hello"});
}

// A folder at the file's path makes the write fail, and the failure goes to the console with the
// path and the system's error text.
TEST_F(ProtocolLogTest, UnwritableFileGivesADebugLine) {
  fs::create_directories(home.protocolLog());  // a folder where the file should be
  sfwepLogBoth("hello");
  EXPECT_EQ(console.lines(), (Lines{"hello", "DEBUG: sfwepLogBoth failed to write: " + home.protocolLog().string() +
                                                 ": Is a directory"}));
}

class FileLoggerTest : public ::testing::Test {
 protected:
  fs::path logPath() { return home.path() / "Documents" / "update_log.txt"; }
  std::string logText() { return TemporaryHome::read(logPath()); }
  // Makes the Documents folder first and returns a new logger on each call, as a fresh program
  // start would.
  std::unique_ptr<FileLogger> start() {
    fs::create_directories(logPath().parent_path());
    return FileLogger::createForTesting(logPath());
  }
  TemporaryHome home;
};

// Written once when the log file is created; kBanner is written on each later start of a logger on
// an existing file.
const std::string kHeader = kSeparator +
                            "\nFirmware Update Log\nStarted at: " + R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})" +
                            "\n" + kSeparator + "\n";
const std::string kBanner = "    \n" + kSeparator +
                            "\nNew Session Started: " + R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})" + "\n" +
                            kSeparator + "\n";

TEST_F(FileLoggerTest, HeaderOnCreationThenBannerOnEachLaterStart) {
  // The temporary logger is destroyed at the end of this statement, and its line is in the file by
  // the time logText reads it.
  start()->writeToFile("Application launched successfully");
  EXPECT_TRUE(matches(logText(), kHeader + kStamp + "Application launched successfully\n")) << logText();

  // A start that writes nothing still adds a banner, hence two banners before "again".
  start();
  start()->writeToFile("again");
  EXPECT_TRUE(matches(
      logText(), kHeader + kStamp + "Application launched successfully\n" + kBanner + kBanner + kStamp + "again\n"))
      << logText();
}

TEST_F(FileLoggerTest, QueuedLinesArriveInCallOrderAfterFlush) {
  auto logger = start();
  std::string expected = kHeader;
  for (int i = 0; i < 500; ++i) {
    logger->writeToFile("line " + std::to_string(i));
    expected += kStamp + "line " + std::to_string(i) + "\n";
  }
  logger->writeToFile("");
  logger->writeToFile("two\nlines");
  expected += kStamp + "\n" + kStamp + "two\nlines\n";
  logger->flush();
  // 500 queued lines, an empty one and a two-line one arrive in call order once flush returns.
  EXPECT_TRUE(matches(logText(), expected));
}

// A file removed under a running logger is recreated by the next write, without the header.
TEST_F(FileLoggerTest, DeletedFileComesBackWithoutHeader) {
  auto logger = start();
  logger->flush();
  fs::remove(logPath());
  logger->writeToFile("after removal");
  logger->flush();
  EXPECT_TRUE(matches(logText(), kStamp + "after removal\n")) << logText();
}

TEST_F(FileLoggerTest, ClearLogStartsAfreshAfterTheQueuedLines) {
  auto logger = start();
  logger->writeToFile("old");
  // The clear is queued behind "old", so the file restarts with a header and only "new" follows.
  logger->clearLog();
  logger->writeToFile("new");
  logger->flush();
  EXPECT_TRUE(matches(logText(), kHeader + kStamp + "new\n")) << logText();
  EXPECT_EQ(logger->getLogFilePath(), logPath().string());
}

// A file in place of the Documents folder leaves the logger unable to write; lines are dropped,
// nothing is created, and a logger made without a path reports an empty path.
TEST_F(FileLoggerTest, LoggerThatCannotWriteLosesLinesQuietly) {
  TemporaryHome::write(home.path() / "Documents", "a file where the folder should be");
  auto logger = FileLogger::createForTesting(logPath());
  logger->writeToFile("lost");
  logger->flush();
  auto without = FileLogger::createForTesting(std::nullopt);
  without->writeToFile("lost too");
  without->clearLog();
  without->flush();
  EXPECT_EQ(without->getLogFilePath(), "");
  EXPECT_TRUE(fs::is_regular_file(home.path() / "Documents"));
}

// The program's one logger: Documents/update_log.txt of the home at its first use.
TEST(FileLoggerShared, LivesInTheDocumentsFolder) {
  TemporaryHome home;
  auto& logger = FileLogger::shared();
  // shared() returns one instance; its path comes from the home present at its first use.
  EXPECT_EQ(&logger, &FileLogger::shared());
  EXPECT_EQ(logger.getLogFilePath(), home.applicationLog().string());
  logger.writeToFile("Application launched successfully");
  logger.flush();
  EXPECT_TRUE(
      matches(TemporaryHome::read(home.applicationLog()), kHeader + kStamp + "Application launched successfully\n"));
}

// Console lines to a file are not written one by one, but they all precede a later line on
// standard error, and nothing is lost when the stream changes.
TEST(ConsoleToAFile, LinesWaitInTheBufferUntilStandardErrorIsWritten) {
  TemporaryHome home;
  const auto path = home.path() / "console.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // Console lines to a file stay buffered until systemLog writes to standard error, flushConsole
  // is called, or the stream is switched; switching to nullptr writes "last" before the test
  // closes the file.
  setConsoleStream(file);
  consoleLine("first");
  consoleLine("second");
  EXPECT_EQ(TemporaryHome::read(path), "") << "written at once, as to a terminal";
  systemLog("a diagnostic after them");
  EXPECT_EQ(TemporaryHome::read(path), "first\nsecond\n");
  consoleLine("third");
  flushConsole();
  EXPECT_EQ(TemporaryHome::read(path), "first\nsecond\nthird\n");
  consoleLine("last");
  setConsoleStream(nullptr);
  EXPECT_EQ(TemporaryHome::read(path), "first\nsecond\nthird\nlast\n");
  std::fclose(file);
}

}  // namespace
}  // namespace korvane
