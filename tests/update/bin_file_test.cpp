/*
 * Tests for loading a binary image from disk and for checking it before an update. loadBinFile
 * returns optional bytes plus an error string: a small regular file is read byte for byte, and
 * anything else is refused with an error that starts with the path. binImageRefusal returns the
 * line the update would log for an image that is too short or has a wrong header, or nullopt when
 * it accepts the image.
 */
#include "update/bin_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace korvane {
namespace {

using testing::TempDir;

TEST(LoadBinFile, ReadsEveryByteInOrder) {
  TempDir dir;
  // The explicit length of 10 keeps the embedded zero bytes; without it the string would end at
  // the first \x00, after one byte.
  const std::string content("\x01\x00\xEF\xAC\xFF\x00rest", 10);
  const auto load = loadBinFile(dir.write("image.bin", content));
  ASSERT_TRUE(load.bytes.has_value());
  EXPECT_EQ(*load.bytes, Bytes(content.begin(), content.end()));
  EXPECT_EQ(load.error, "");
}

TEST(LoadBinFile, AnEmptyFileLoads) {
  TempDir dir;
  const auto load = loadBinFile(dir.write("empty.bin", ""));
  ASSERT_TRUE(load.bytes.has_value());
  EXPECT_TRUE(load.bytes->empty());
}

TEST(LoadBinFile, AFileOfExactlyTheLimitLoads) {
  TempDir dir;
  const auto file = dir.path() / "limit.bin";
  // truncate grows the empty file to exactly kMaximumBinFileSize as a sparse file, so no data has
  // to be written.
  ASSERT_EQ(::truncate(dir.write("limit.bin", "").c_str(), static_cast<off_t>(kMaximumBinFileSize)), 0);
  const auto load = loadBinFile(file);
  ASSERT_TRUE(load.bytes.has_value());
  EXPECT_EQ(load.bytes->size(), kMaximumBinFileSize);
}

// Each of these is refused with a reason naming the path, and none of them is read: a FIFO
// without a writer would block a plain open or read forever.
TEST(LoadBinFile, RefusesWhatIsNotASmallRegularFile) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir.write("big.bin", "");
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaximumBinFileSize + 1)), 0);  // sparse
  std::filesystem::create_directory(dir.path() / "folder");

  // Covers a missing file, a directory, a FIFO, a file one byte over the limit, a character device
  // and an empty path.
  for (const auto& path : {dir.path() / "missing.bin", dir.path() / "folder", fifo, big,
                           std::filesystem::path("/dev/null"), std::filesystem::path("")}) {
    const auto load = loadBinFile(path);
    EXPECT_FALSE(load.bytes.has_value()) << path;
    // rfind with position 0 equals 0 only when the error begins with the path followed by ": ".
    EXPECT_EQ(load.error.rfind(path.string() + ": ", 0), 0U) << load.error;
  }
}

struct RefusalCase {
  const char* name;
  Bytes image;
  // The expected refusal line; nullopt means the image is accepted.
  std::optional<std::string> line;
};

// Fills the image with 0x5A, then overwrites its start with the header, cut to fit: imageOf(2)
// keeps only 0x01 0x00.
Bytes imageOf(std::size_t length, Bytes header = {0x01, 0x00, 0xEF, 0xAC}) {
  Bytes image(length, 0x5A);
  std::copy_n(header.begin(), std::min(header.size(), length), image.begin());
  return image;
}

class BinImageRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BinImageRefusalTest, GivesTheLineTheUpdateWouldLog) {
  EXPECT_EQ(binImageRefusal(GetParam().image), GetParam().line);
}

// 771 bytes is refused and 772 accepted, so 772 is the smallest valid image. LengthBeforeHeader
// has a bad header but still gets the length line, so length is checked first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinImageRefusalTest,
    ::testing::Values(RefusalCase{"Empty", {}, "Invalid binary file. Binary file length:0"},
                      RefusalCase{"OneShort", imageOf(771), "Invalid binary file. Binary file length:771"},
                      RefusalCase{"LengthBeforeHeader", Bytes{1, 2, 3}, "Invalid binary file. Binary file length:3"},
                      RefusalCase{"SmallestImage", imageOf(772), std::nullopt},
                      RefusalCase{"LargerImage", imageOf(772 + 64 * 3), std::nullopt},
                      RefusalCase{"FourthHeaderByte", imageOf(772, {0x01, 0x00, 0xEF, 0xAD}), "Invalid binary header."},
                      RefusalCase{"FirstHeaderByte", imageOf(800, {0x00, 0x00, 0xEF, 0xAC}), "Invalid binary header."}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvane
