#include "catalog/firmware_fetch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "catalog/sha256.h"
#include "protocol/bin_image.h"
#include "update/temp_dir.h"

namespace korvane {
namespace {

using testing::TempDir;

// size bytes of fill with the first four replaced by fixed bytes. The explicit count of 4 is
// needed because one of them is a zero byte.
std::string bytesOf(std::size_t size, char fill) {
  std::string bytes(size, fill);
  bytes.replace(0, 4, "\x01\x00\xEF\xAC", 4);
  return bytes;
}

std::string digest(const std::string& bytes) {
  return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A published BIN file (file://, so no server is needed) and the entry that names it.
class FirmwareFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    published = bytesOf(4096, 'k');
    file = server.write("fw.bin", published);
    entry.version = 0x0201;
    entry.size = published.size();
    entry.sha256 = digest(published);
    // The key digest covers kKeyBlockLength bytes starting at kPublicKeyOffset of the published
    // file.
    entry.keySha256 = digest(published.substr(kPublicKeyOffset, kKeyBlockLength));
    settings.context.fileAllowed = true;
  }
  std::variant<FetchedFirmware, FirmwareFailure> fetch() {
    return obtainFirmware(entry, "file://" + file.string(), settings, cache.path());
  }
  std::string cachedText() const {
    // The path where obtainFirmware keeps its copy for this entry inside the cache folder.
    std::ifstream in(cachedFirmwarePath(cache.path(), entry), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir server;
  TempDir cache;
  std::string published;
  std::filesystem::path file;
  CatalogEntry entry;
  DownloadSettings settings;
};

TEST_F(FirmwareFetch, DownloadsOnceThenUsesTheCheckedCopy) {
  auto first = fetch();
  ASSERT_TRUE(std::holds_alternative<FetchedFirmware>(first)) << std::get<FirmwareFailure>(first).message;
  EXPECT_FALSE(std::get<FetchedFirmware>(first).fromCache);
  EXPECT_EQ(cachedText(), published);
  // With the published file gone, a second success can only come from the cache.
  std::filesystem::remove(file);  // the second run needs no download at all
  auto second = fetch();
  ASSERT_TRUE(std::holds_alternative<FetchedFirmware>(second));
  EXPECT_TRUE(std::get<FetchedFirmware>(second).fromCache);
}

TEST_F(FirmwareFetch, ACachedCopyThatChangedIsFetchedAgain) {
  ASSERT_TRUE(std::holds_alternative<FetchedFirmware>(fetch()));
  // The cached copy is overwritten with other bytes of the same size, so only the content check
  // finds the change and the file is fetched again.
  std::ofstream(cachedFirmwarePath(cache.path(), entry), std::ios::binary) << bytesOf(4096, 'x');
  auto again = fetch();
  ASSERT_TRUE(std::holds_alternative<FetchedFirmware>(again));
  EXPECT_FALSE(std::get<FetchedFirmware>(again).fromCache);
  EXPECT_EQ(cachedText(), published);
}

// A file that fails a check is refused with both values, and neither cached nor kept.
TEST_F(FirmwareFetch, AFileThatFailsACheckIsRefusedAndNotKept) {
  std::string otherKey = published;
  // One byte inside the key block is changed, so this digest differs from the published file's key
  // block digest.
  otherKey[kPublicKeyOffset + 10] = 'Z';
  entry.keySha256 = digest(otherKey.substr(kPublicKeyOffset, kKeyBlockLength));
  const std::string rightKey = digest(published.substr(kPublicKeyOffset, kKeyBlockLength));
  const struct {
    std::string served;
    FirmwareProblem problem;
    std::string field;
  } cases[] = {
      {bytesOf(4096, 'c'), FirmwareProblem::checksumMismatch, "sha256"},       // corrupted
      {published.substr(0, 1000), FirmwareProblem::checksumMismatch, "size"},  // truncated
      {published + "tail", FirmwareProblem::checksumMismatch, "size"},         // longer than named
  };
  // The key digest is reset to the right one, so only the named field fails. A 1000-byte or a
  // 4100-byte file fails on size, and one of the right size with other bytes fails on sha256. The
  // message holds both the expected and the actual value, and the cache stays empty.
  for (const auto& c : cases) {
    server.write("fw.bin", c.served);
    entry.keySha256 = rightKey;
    auto result = fetch();
    ASSERT_TRUE(std::holds_alternative<FirmwareFailure>(result)) << c.field;
    const auto& failure = std::get<FirmwareFailure>(result);
    EXPECT_EQ(failure.problem, c.problem) << failure.message;
    ASSERT_TRUE(failure.mismatch.has_value());
    EXPECT_EQ(failure.mismatch->field, c.field);
    EXPECT_NE(failure.message.find(failure.mismatch->expected), std::string::npos) << failure.message;
    EXPECT_NE(failure.message.find(failure.mismatch->actual), std::string::npos) << failure.message;
    EXPECT_TRUE(std::filesystem::is_empty(cache.path())) << c.field << ": something was kept";
  }
  // The published file is right, but the entry names another key digest: keyMismatch, with the
  // file's real key digest as the actual value.
  server.write("fw.bin", published);
  entry.keySha256 = digest(otherKey.substr(kPublicKeyOffset, kKeyBlockLength));
  auto wrongKey = fetch();
  ASSERT_TRUE(std::holds_alternative<FirmwareFailure>(wrongKey));
  EXPECT_EQ(std::get<FirmwareFailure>(wrongKey).problem, FirmwareProblem::keyMismatch);
  EXPECT_EQ(std::get<FirmwareFailure>(wrongKey).mismatch->actual, rightKey);
  EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
}

TEST_F(FirmwareFetch, AnEntryOverTheSizeLimitIsNotDownloaded) {
  // One byte over the limit gives downloadFailed, and nothing reaches the cache.
  entry.size = kDownloadSizeLimit + 1;
  auto result = fetch();
  ASSERT_TRUE(std::holds_alternative<FirmwareFailure>(result));
  EXPECT_EQ(std::get<FirmwareFailure>(result).problem, FirmwareProblem::downloadFailed);
  EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
}

// The cache is only a real folder of this account: a link planted in its place is not used.
TEST(FirmwareCacheDir, OnlyAPrivateFolderOfThisAccount) {
  // With XDG_CACHE_HOME pointed at a temporary folder, firmwareCacheDir creates korvane-vad there
  // with owner-only permissions. Once that folder is replaced by a link to another folder, it
  // gives nullopt.
  TempDir home;
  ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
  EXPECT_EQ(firmwareCacheDir(), home.path() / "korvane-vad");
  EXPECT_EQ(std::filesystem::status(home.path() / "korvane-vad").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::filesystem::remove(home.path() / "korvane-vad");
  std::filesystem::create_directory(home.path() / "elsewhere");
  std::filesystem::create_directory_symlink(home.path() / "elsewhere", home.path() / "korvane-vad");
  EXPECT_EQ(firmwareCacheDir(), std::nullopt);
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace korvane
