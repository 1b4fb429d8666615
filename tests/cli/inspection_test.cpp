// What `inspect` says about a BIN file, and above all that its transfer count is what an
// update really sends: the count is checked against the virtual dock's record of a real run.
#include <gtest/gtest.h>

#include <string>

#include "catalog/sha256.h"
#include "cli/bin_inspection.h"
#include "protocol/tasks.h"
#include "support/signed_image.h"
#include "support/virtual_dock_fixture.h"
#include "update/controller_steps.h"

namespace korvane::cli {
namespace {

// Header bytes that inspectBin accepts; changing the last byte to 0xAD makes it invalid.
Bytes header() { return {0x01, 0x00, 0xEF, 0xAC}; }

// Fills up to 772 bytes with 0x5A: 4 header bytes, a 384-byte public key and a 384-byte signature,
// then the image.
Bytes binWithImage(const Bytes& image) {
  Bytes file = header();
  file.resize(772, 0x5A);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

Bytes repeated(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct RepeatCase {
  const char* name;
  Bytes image;
  std::size_t blocks;
  std::size_t repeats;
};

// The cases imply 64-byte blocks, with a short last block padded with 0xFF. A block repeats when
// it equals the block just before it, and the first block is compared to an all-0xFF block. In the
// padded-tail case, both the erased block and the ten 0xFF bytes padded to a full block count as
// repeats.
TEST(InspectBlocks, CountsBlocksAndRepeatsAsTheUpdateSendsThem) {
  Bytes counting(64);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  const RepeatCase cases[] = {
      {"empty image", {}, 0, 0},
      {"first block erased repeats the assumed 0xFF block", repeated(0xFF, 64), 1, 1},
      {"short image padded with 0xFF is not a repeat", repeated(0x00, 100), 2, 0},
      {"three equal blocks: the 2nd and 3rd repeat", concat({counting, counting, counting}), 3, 2},
      {"a padded tail of only 0xFF after a full 0xFF block", concat({repeated(0xFF, 64), repeated(0xFF, 10)}), 2, 2},
      {"equal blocks apart are not repeats", concat({counting, repeated(0, 64), counting}), 3, 0},
  };
  for (const auto& c : cases) {
    const auto info = inspectBin(binWithImage(c.image));
    EXPECT_EQ(info.blocks, c.blocks) << c.name;
    EXPECT_EQ(info.repeatBlocks, c.repeats) << c.name;
    // For example, three equal counting blocks with two repeats give 11*3 - 7*2 + 139 = 158
    // transfers.
    EXPECT_EQ(info.transfers, 11 * c.blocks - 7 * c.repeats + 139) << c.name;
    EXPECT_FALSE(info.refusal) << c.name;
  }
}

TEST(InspectLayout, ReportsTheRefusalLineOfTheUpdate) {
  // One byte short of the 772-byte layout, so no part is split out and the key length stays 0.
  const auto shortFile = inspectBin(Bytes(771, 0x01));
  EXPECT_EQ(shortFile.refusal, "Invalid binary file. Binary file length:771");
  EXPECT_EQ(shortFile.publicKeyLength, 0U);

  auto badHeader = binWithImage({});
  badHeader[3] = 0xAD;
  const auto bad = inspectBin(badHeader);
  EXPECT_EQ(bad.refusal, "Invalid binary header.");
  EXPECT_FALSE(bad.headerValid);
  EXPECT_EQ(bad.headerHex, "0100efad");

  // A two-byte file is shown as just the bytes present.
  const auto tiny = inspectBin({0x01, 0x00});
  EXPECT_EQ(tiny.headerHex, "0100");
  EXPECT_FALSE(tiny.headerValid);
}

TEST(InspectLayout, SplitsTheFileIntoItsParts) {
  Bytes file = header();
  // The file is laid out as header, key, signature and image, filled with 0x11 and 0x22 so each
  // part can be told apart.
  file.resize(4 + 384, 0x11);  // public key
  file.resize(772, 0x22);      // signature
  file.insert(file.end(), {'a', 'b', 'c'});
  const auto info = inspectBin(file);
  EXPECT_TRUE(info.headerValid);
  EXPECT_EQ(info.imageLength, 3U);
  EXPECT_EQ(info.publicKeyLength, 384U);
  EXPECT_EQ(info.signatureLength, 384U);
  // SHA-256("abc") from FIPS 180-2.
  EXPECT_EQ(info.imageSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(info.publicKeySha256, sha256Hex(Bytes(384, 0x11)));
}

// The whole update run the command line makes (version read, signed update, reboot)
// against the in-process virtual dock: inspect must predict its transfers exactly.
class InspectAgainstDock : public testing::VirtualDockTest {};

TEST_F(InspectAgainstDock, TransferCountMatchesARealUpdate) {
  // Erased, random and mixed images give different repeat counts, so the prediction is checked for
  // each.
  for (const auto pattern : {sim::ImagePattern::Mixed, sim::ImagePattern::Erased, sim::ImagePattern::Random}) {
    sim::ImageSpec imageSpec;
    imageSpec.size = 1000;
    imageSpec.pattern = pattern;
    const Bytes file = testing::signedTestImage(imageSpec);
    // The dock's count grows across iterations, so only the difference from this point is
    // compared.
    const std::size_t before = dock->transferCount();
    const auto link = findController();
    ASSERT_TRUE(link && readControllerVersion(*link)) << sim::imagePatternName(pattern);
    ASSERT_TRUE(secureUpdateInRun(*link, file, {}));
    // Remembers the ID before rebooting; the wait below ends once the dock reappears with a
    // different ID.
    const auto rebooted = driver->deviceInfo()->id;
    slave_reboot(0);
    EXPECT_EQ(dock->transferCount() - before, inspectBin(file).transfers) << sim::imagePatternName(pattern);
    // The next run starts once the dock is back as a new attachment.
    ASSERT_TRUE(testing::waitUntil([&] {
      const auto current = driver->deviceInfo();
      return current && current->id != rebooted;
    }));
  }
}

}  // namespace
}  // namespace korvane::cli
