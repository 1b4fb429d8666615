/*
 * Builds firmware test images and signed BIN files. makeFirmwareImage fills a buffer with the
 * chosen byte pattern from a generator seeded by the spec, then stamps a version marker at its
 * start. paddedFirmware extends the firmware with 0xFF to whole 64-byte blocks. signFirmware signs
 * that padded form but passes the unpadded firmware to composeBinImage. The same spec always
 * yields the same image.
 */
#include "sim/test_image.h"

#include <algorithm>
#include <array>
#include <random>

#include "protocol/bin_image.h"
#include "sim/image_marker.h"
#include "sim/secure_update.h"

namespace korvane::sim {
namespace {

// Every byte is drawn from the caller's generator, so a given seed always produces the same
// sequence of bytes.
Bytes randomBytes(std::size_t count, std::mt19937& generator) {
  Bytes bytes(count);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(generator));
  return bytes;
}

Bytes mixedBytes(std::size_t count, std::mt19937& generator) {
  Bytes bytes;
  Bytes repeated;
  // Works in 64-byte blocks over a cycle of eight. Slots 0 and 7 draw a new random block, slots 1
  // and 2 repeat the last random block, slots 3 to 5 are 0xFF, and slot 6 is zeros.
  for (std::size_t block = 0; bytes.size() < count; ++block) {
    const auto slot = block % 8;
    if (slot == 0 || slot == 7) {
      repeated = randomBytes(kBlockLength, generator);
      bytes.insert(bytes.end(), repeated.begin(), repeated.end());
    } else if (slot <= 2) {
      bytes.insert(bytes.end(), repeated.begin(), repeated.end());
    } else {
      bytes.insert(bytes.end(), kBlockLength, slot == 6 ? 0x00 : 0xFF);
    }
  }
  // The last block may run past count, so the result is cut back: count 100 builds two blocks (128
  // bytes) and keeps 100.
  bytes.resize(count);
  return bytes;
}

}  // namespace

std::optional<ImagePattern> parseImagePattern(std::string_view text) {
  // Matches against imagePatternName, so the accepted text and the printed name cannot drift
  // apart.
  for (auto pattern : {ImagePattern::Random, ImagePattern::Zeros, ImagePattern::Erased, ImagePattern::Mixed}) {
    if (text == imagePatternName(pattern)) return pattern;
  }
  return std::nullopt;
}

const char* imagePatternName(ImagePattern pattern) {
  switch (pattern) {
    case ImagePattern::Random: return "random";
    case ImagePattern::Zeros: return "zeros";
    case ImagePattern::Erased: return "ff";
    case ImagePattern::Mixed: return "mixed";
  }
  return "";
}

Bytes makeFirmwareImage(const ImageSpec& imageSpec) {
  // With a version, the image grows to at least the marker length so that the marker fits. Without
  // one, a size of 0 gives an empty image.
  const auto size = imageSpec.version ? std::max(imageSpec.size, kImageMarkerLength) : imageSpec.size;
  std::mt19937 generator(imageSpec.seed);
  Bytes image;
  switch (imageSpec.pattern) {
    case ImagePattern::Random: image = randomBytes(size, generator); break;
    case ImagePattern::Zeros: image.assign(size, 0x00); break;
    case ImagePattern::Erased: image.assign(size, 0xFF); break;
    case ImagePattern::Mixed: image = mixedBytes(size, generator); break;
  }
  if (imageSpec.version) {
    // The marker records the final size as imageLength and overwrites the pattern's first bytes.
    const auto marker = encodeImageMarker({*imageSpec.version, static_cast<std::uint32_t>(size)});
    std::copy(marker.begin(), marker.end(), image.begin());
  }
  return image;
}

Bytes paddedFirmware(const Bytes& firmware) {
  Bytes padded = firmware;
  // Rounds up to a multiple of 64 and fills the gap with 0xFF: 100 bytes become 128, and an exact
  // multiple stays as it is.
  padded.resize((firmware.size() + kBlockLength - 1) / kBlockLength * kBlockLength, 0xFF);
  return padded;
}

Bytes signFirmware(const Bytes& firmware, const SigningKey& key) {
  const auto modulus = key.modulus();
  // The signature covers the padded image, while the BIN file keeps the unpadded firmware after
  // the modulus and signature.
  const auto signature = key.sign(paddedFirmware(firmware));
  return composeBinImage(modulus, signature, firmware);
}

Bytes makeSignedImage(const ImageSpec& imageSpec, const SigningKey& key) {
  return signFirmware(makeFirmwareImage(imageSpec), key);
}

}  // namespace korvane::sim
