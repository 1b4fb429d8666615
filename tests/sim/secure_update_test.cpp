// The secure update tasks of the model: the 4-byte repeat, every sequence error, the
// "more data expected" flag, the signature check and what a reboot installs.
#include <gtest/gtest.h>

#include "model_host.h"
#include "sim/image_marker.h"
#include "support/signed_image.h"

namespace korvane::testing {
namespace {

using sim::Task;

// The 4-byte repeat form of a block.
Bytes block(std::uint8_t fill) { return Bytes(64, fill); }
Bytes firstFour(const Bytes& b) { return Bytes(b.begin(), b.begin() + 4); }
// An image marker holding imageLength, padded with 0x11 to a full 64-byte block; this block counts
// toward the marked length itself.
Bytes markedBlock(std::uint32_t imageLength) {
  auto b = sim::encodeImageMarker({0x0200, imageLength});
  b.resize(64, 0x11);
  return b;
}

TEST(SecureUpdate, SfwiOpensTheUpdateAndReportsKeyFlagsInOutputByte3) {
  sim::DockOptions options;
  options.keyFlags = 0x06;
  sim::ControllerModel model(options);
  // The key flags appear in the third output byte, index 2; with default options that byte reads
  // 0x02.
  EXPECT_EQ(ModelHost(model).sfwi(), (Bytes{0, 0, 0x06, 0, 0, 0}));
}

TEST(SecureUpdate, FourByteFormRepeatsThePreviousBlockAndErasedRightAfterSfwi) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.sfwi();
  const auto data = block(0x5A);
  // Right after SFWi the previous block counts as erased, all 0xFF, so a repeat of four 0xFF bytes
  // is accepted.
  EXPECT_EQ(host.sfwd({0xFF, 0xFF, 0xFF, 0xFF}) & 0x0F, 0);
  EXPECT_EQ(host.sfwd(data) & 0x0F, 0);
  EXPECT_EQ(host.sfwd(firstFour(data)) & 0x0F, 0);
  EXPECT_EQ(host.sfwd(firstFour(data)) & 0x0F, 0);
  // Three bytes match but the last does not, so the repeat is refused with 15.
  EXPECT_EQ(host.sfwd({0x5A, 0x5A, 0x5A, 0x00}) & 0x0F, 15) << "a repeat must match the previous block";
}

struct Step {
  const char* command;
  Bytes data;
  std::uint8_t expected;  // result code, low four bits of output byte 0
};

// The flash capacity defaults to 1 MiB; the capacity cases lower it to 128 bytes, two blocks.
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::size_t flashCapacity = 1024 * 1024;
};

class SequenceError : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceError, IsReportedWithItsResultCode) {
  sim::DockOptions options;
  options.flashCapacity = GetParam().flashCapacity;
  sim::ControllerModel model(options);
  ModelHost host(model);
  for (const auto& step : GetParam().steps) {
    const std::string command = step.command;
    // Output lengths are SFWs 10, SFWd 1 and SFWi 6.
    const auto output = host.task(command, step.data, command == "SFWs" ? 10 : command == "SFWd" ? 1 : 6);
    // task() returns empty when the output read fails, which would make output[0] invalid.
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0] & 0x0F, step.expected) << step.command;
  }
}

const Step kSfwiStep{"SFWi", {}, 0};
const Step kSfwdStep{"SFWd", block(0x22), 0};
const Step kSfwsStep{"SFWs", block(0x33), 0};

// Codes shown: 6 for SFWd or SFWs before SFWi, 15 for a malformed block, 7 past the marked length
// or after SFWs began, 9 past flash capacity, and 8 for SFWs before the image is complete. Worked
// example for a marked length of 100: the marker block reaches 64, the next block 128, which
// covers 100, so the third block gets 7.
const SequenceCase kSequenceErrors[] = {
    {"SfwdBeforeSfwi", {{"SFWd", block(0x22), 6}}},
    {"SfwsBeforeSfwi", {{"SFWs", block(0x33), 6}}},
    {"SfwdWithoutData", {kSfwiStep, {"SFWd", {}, 15}}},
    {"SfwdOfTenBytes", {kSfwiStep, {"SFWd", Bytes(10, 1), 15}}},
    {"SfwdPastTheMarkedLength", {kSfwiStep, {"SFWd", markedBlock(100), 0}, kSfwdStep, {"SFWd", block(0x44), 7}}},
    {"SfwdAfterSignatureStarted", {kSfwiStep, kSfwdStep, kSfwsStep, {"SFWd", block(0x44), 7}}},
    {"SfwdPastFlashCapacity", {kSfwiStep, kSfwdStep, kSfwdStep, {"SFWd", block(0x44), 9}}, 128},
    {"MarkedLengthOverFlashCapacity", {kSfwiStep, {"SFWd", markedBlock(200), 9}}, 128},
    {"SfwsBeforeTheImageIsComplete", {kSfwiStep, {"SFWd", markedBlock(65), 0}, {"SFWs", block(0x33), 8}}},
    {"SfwsPieceOfTenBytes", {kSfwiStep, {"SFWs", Bytes(10, 1), 15}}},
};

INSTANTIATE_TEST_SUITE_P(Controller, SequenceError, ::testing::ValuesIn(kSequenceErrors),
                         [](const auto& param) { return std::string(param.param.name); });

// Twelve pieces fit, six signature and six key as update() sends them. The thirteenth gets 7 and
// also ends the update, so SFWd gets 6 until a new SFWi.
TEST(SecureUpdate, ThirteenthPieceIsTooMuchDataAndSfwdAfterItNeedsANewSfwi) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.sfwi();
  for (int i = 0; i < 12; ++i) host.sfws(block(0x33));
  EXPECT_EQ(host.sfws(block(0x33)).at(0) & 0x0F, 7);
  EXPECT_EQ(host.sfwd(block(0x22)) & 0x0F, 6);
  host.sfwi();
  EXPECT_EQ(host.sfwd(block(0x22)) & 0x0F, 0);
}

// The marked length is 130. The marker block reaches 64 and the next 128, both still short, so
// both read 0x80. The third reaches 192 and clears the flag.
TEST(SecureUpdate, MoreDataExpectedFollowsTheMarkedLength) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.sfwi();
  EXPECT_EQ(host.sfwd(markedBlock(130)), 0x80);
  EXPECT_EQ(host.sfwd(block(0x01)), 0x80);
  EXPECT_EQ(host.sfwd(block(0x02)), 0x00);
}

TEST(SecureUpdate, WithoutMarkerTheDockKeepsExpectingData) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.sfwi();
  EXPECT_EQ(host.sfwd(block(0x01)), 0x80);
}

// The first piece answers 0x80 with count 1 and the default key flags 0x02. The twelfth clears the
// flag, and its code 11 is a failed verification.
TEST(SecureUpdate, SfwsOutputCountsPiecesAndClearsMoreDataOnTheLast) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.sfwi();
  const auto first = host.sfws(block(0x33));
  EXPECT_EQ(first, (Bytes{0x80, 1, 0x02, 0, 0, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 10; ++i) host.sfws(block(0x33));
  const auto last = host.sfws(block(0x33));
  EXPECT_EQ(last[0], 11) << "the made-up signature does not verify";
  EXPECT_EQ(last[1], 12);
}

// A BIN image, whether the dock should use the wrong key, the code expected on the last key piece,
// and the version the dock should report after DSRT.
struct UpdateCase {
  const char* name;
  std::function<Bytes()> image;
  bool wrongKey = false;
  std::uint8_t lastCode = 0;
  std::uint16_t versionAfterReboot = 0;
};

class UpdateAndReboot : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateAndReboot, InstallsOnlyACompleteVerifiedImage) {
  sim::DockOptions options;
  options.version = 0x0100;
  // With no reboot delay, the reboot completes within the DSRT poll.
  options.rebootDelay = std::chrono::milliseconds(0);
  options.wrongKey = GetParam().wrongKey;
  sim::ControllerModel model(options);
  ModelHost host(model);
  const auto bin = GetParam().image();
  const auto codes = host.update(bin);
  EXPECT_EQ(codes.back(), GetParam().lastCode);
  // Success is read from the last result code alone, the final key piece.
  EXPECT_EQ(model.signatureAccepted(), GetParam().lastCode == 0);
  host.dsrt();
  EXPECT_EQ(model.rebootCount(), 1u);
  EXPECT_EQ(model.version(), GetParam().versionAfterReboot);
  // A 2-byte version read, low byte first, with no leading byte.
  EXPECT_EQ(host.read(kVersionReg, 2), (Bytes{static_cast<std::uint8_t>(GetParam().versionAfterReboot & 0xFF),
                                              static_cast<std::uint8_t>(GetParam().versionAfterReboot >> 8)}));
  // Firmware starts at byte 772, after the six key pieces at 4..388 and the six signature pieces
  // at 388..772.
  const Bytes firmware(bin.begin() + 772, bin.end());
  // The flash changes only when the signature was accepted; otherwise it holds something other
  // than the padded firmware.
  EXPECT_EQ(model.flash() == sim::paddedFirmware(firmware), GetParam().lastCode == 0);
}

// Flips the low bit of the last byte so the signature no longer matches.
Bytes tampered() {
  auto bin = signedTestImage(300, 0x0201);
  bin.back() ^= 0x01;
  return bin;
}

// An image without a version, or with no firmware at all, still verifies but leaves the version at
// 0x0100. A tampered image or the wrong key ends with 11 and installs nothing.
const UpdateCase kUpdates[] = {
    {"SignedImageWithVersion", [] { return signedTestImage(1000, 0x0201); }, false, 0, 0x0201},
    {"MixedImageWithRepeatsAndErasedBlocks", [] { return signedTestImage(4096, 0x0305, sim::ImagePattern::Mixed); },
     false, 0, 0x0305},
    {"SignedImageWithoutVersionKeepsTheOldOne", [] { return signedTestImage(200); }, false, 0, 0x0100},
    {"EmptyFirmwareImage", [] { return signedTestImage(0); }, false, 0, 0x0100},
    {"TamperedImageIsRefused", tampered, false, 11, 0x0100},
    {"WrongKeyIsRefused", [] { return signedTestImage(300, 0x0201); }, true, 11, 0x0100},
};

INSTANTIATE_TEST_SUITE_P(Controller, UpdateAndReboot, ::testing::ValuesIn(kUpdates),
                         [](const auto& param) { return std::string(param.param.name); });

// Only the six signature pieces are sent, never the six key pieces. The update stays incomplete,
// so DSRT keeps the default 0x0100 and the earlier flash bytes.
TEST(SecureUpdate, RebootWithoutThePublicKeyPiecesKeepsTheOldImage) {
  sim::DockOptions options;
  options.rebootDelay = std::chrono::milliseconds(0);
  options.flash = {1, 2, 3};
  sim::ControllerModel model(options);
  ModelHost host(model);
  const auto bin = signedTestImage(64, 0x0201);
  host.sfwi();
  host.sfwd(Bytes(bin.begin() + 772, bin.end()));
  for (std::size_t piece = 0; piece < 6; ++piece) {
    const auto start = bin.begin() + static_cast<std::ptrdiff_t>(388 + piece * 64);
    host.sfws(Bytes(start, start + 64));
  }
  host.dsrt();
  EXPECT_EQ(model.version(), 0x0100);
  EXPECT_EQ(model.flash(), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace korvane::testing
