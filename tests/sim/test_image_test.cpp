// Signed test images and their key: the BIN layout, the signature the dock checks, the
// version marker, the content patterns and the PEM key file.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/image_marker.h"
#include "sim/signature_check.h"
#include "support/signed_image.h"

namespace korvane::testing {
namespace {

using sim::ImagePattern;

TEST(TestImage, LayoutIsHeaderModulusSignatureFirmware) {
  const auto bin = signedTestImage(100, 0x0A01);
  ASSERT_EQ(bin.size(), 772u + 100u);
  EXPECT_EQ(Bytes(bin.begin(), bin.begin() + 4), (Bytes{0x01, 0x00, 0xEF, 0xAC}));
  const Bytes modulus(bin.begin() + 4, bin.begin() + 388);
  const Bytes signature(bin.begin() + 388, bin.begin() + 772);
  const Bytes firmware(bin.begin() + 772, bin.end());
  EXPECT_EQ(modulus, testSigningKey().modulus());
  const auto padded = sim::paddedFirmware(firmware);
  ASSERT_EQ(padded.size(), 128u);
  EXPECT_TRUE(std::all_of(padded.begin() + 100, padded.end(), [](auto b) { return b == 0xFF; }));
  EXPECT_TRUE(sim::verifyPssSignature(modulus, signature, padded));
  EXPECT_FALSE(sim::verifyPssSignature(modulus, signature, firmware)) << "the signature covers the padded image";
  const auto marker = sim::readImageMarker(firmware);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->version, 0x0A01);
  EXPECT_EQ(marker->imageLength, 100u);
  EXPECT_EQ(Bytes(firmware.begin(), firmware.begin() + 10), (Bytes{'K', 'V', 'D', 'V', 0x01, 0x0A, 100, 0, 0, 0}));
}

TEST(TestImage, WithoutVersionThereIsNoMarker) {
  sim::ImageSpec imageSpec;
  imageSpec.size = 64;
  imageSpec.pattern = ImagePattern::Zeros;
  EXPECT_EQ(sim::makeFirmwareImage(imageSpec), Bytes(64, 0));
}

std::size_t countBlocks(const Bytes& image, const std::function<bool(const Bytes&, const Bytes&)>& test) {
  std::size_t count = 0;
  Bytes previous;
  for (std::size_t at = 0; at + 64 <= image.size(); at += 64) {
    const Bytes block(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + 64));
    if (test(block, previous)) ++count;
    previous = block;
  }
  return count;
}

TEST(TestImage, MixedPatternHasRepeatedAndErasedBlocks) {
  sim::ImageSpec imageSpec;
  imageSpec.size = 64 * 16;
  const auto image = sim::makeFirmwareImage(imageSpec);
  EXPECT_EQ(countBlocks(image, [](const Bytes& b, const Bytes& p) { return b == p && b != Bytes(64, 0xFF); }), 4u);
  EXPECT_EQ(countBlocks(image, [](const Bytes& b, const Bytes&) { return b == Bytes(64, 0xFF); }), 6u);
  EXPECT_EQ(countBlocks(image, [](const Bytes& b, const Bytes&) { return b == Bytes(64, 0x00); }), 2u);
}

TEST(TestImage, PatternNamesRoundTrip) {
  for (auto pattern : {ImagePattern::Random, ImagePattern::Zeros, ImagePattern::Erased, ImagePattern::Mixed}) {
    EXPECT_EQ(sim::parseImagePattern(sim::imagePatternName(pattern)), pattern);
  }
  EXPECT_FALSE(sim::parseImagePattern("stripes"));
}

TEST(SigningKey, PemRoundTripKeepsTheKey) {
  const auto file = std::filesystem::temp_directory_path() / ("korvane-key-" + std::to_string(::getpid()) + ".pem");
  std::string error;
  ASSERT_TRUE(testSigningKey().save(file, error)) << error;
  const auto loaded = sim::SigningKey::load(file, error);
  std::filesystem::remove(file);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->modulus(), testSigningKey().modulus());
}

TEST(SigningKey, RefusesTextThatIsNoKeyAndKeysOfAnotherSize) {
  std::string error;
  EXPECT_FALSE(sim::SigningKey::fromPem("hello", error));
  EXPECT_EQ(error, "not a PEM private key");

  EVP_PKEY* small = EVP_RSA_gen(1024);
  ASSERT_NE(small, nullptr);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, small, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  const std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  EVP_PKEY_free(small);
  EXPECT_FALSE(sim::SigningKey::fromPem(pem, error));
  EXPECT_EQ(error, "the key must be RSA-3072 with public exponent 65537");
}

// A saved key is a secret: readable by its owner only, whatever the umask and whatever mode a
// file of that name had before; nothing else is left beside it.
TEST(SigningKey, SavedKeyIsReadableByItsOwnerOnly) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane-keys-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const mode_t previousMask = ::umask(022);
  struct Case {
    const char* file;
    bool worldReadableFileBefore;
  };
  for (const Case& c : {Case{"new.pem", false}, Case{"replaced.pem", true}}) {
    const auto file = dir / c.file;
    if (c.worldReadableFileBefore) {
      std::ofstream(file) << "an old key";
      fs::permissions(file, fs::perms(0644));
    }
    std::string error;
    ASSERT_TRUE(testSigningKey().save(file, error)) << c.file << ": " << error;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << c.file;
    const auto loaded = sim::SigningKey::load(file, error);
    ASSERT_TRUE(loaded) << c.file << ": " << error;
    EXPECT_EQ(loaded->modulus(), testSigningKey().modulus()) << c.file;
  }
  ::umask(previousMask);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "a temporary file was left";
  fs::remove_all(dir);

  std::string error;
  EXPECT_FALSE(testSigningKey().save("/nonexistent/key.pem", error));
  EXPECT_EQ(error, "cannot write key file /nonexistent/key.pem");
}

TEST(SigningKey, MissingFileIsNamed) {
  std::string error;
  EXPECT_FALSE(sim::SigningKey::load("/nonexistent/key.pem", error));
  EXPECT_EQ(error, "cannot read key file /nonexistent/key.pem");
}

}  // namespace
}  // namespace korvane::testing
