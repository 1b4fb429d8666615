// Signed BIN images for the virtual dock, laid out by protocol/bin_image.h: the key's
// 384-byte modulus, the 384-byte PSS signature over the firmware image padded with 0xFF to whole 64-byte
// blocks (what the host sends and the dock checks), then the firmware image. With a
// version, the firmware image starts with the dock's version marker (sim/image_marker.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/signing_key.h"
#include "usb/bytes.h"

namespace korvane::sim {

enum class ImagePattern {
  Random,  // pseudo-random bytes from the seed
  Zeros,
  Erased,  // all 0xFF
  Mixed,   // per 8 blocks: a random block, two repeats of it, three 0xFF blocks, a zero block, a random block
};

std::optional<ImagePattern> parseImagePattern(std::string_view text);  // random, zeros, ff, mixed
const char* imagePatternName(ImagePattern pattern);

struct ImageSpec {
  std::size_t size = 4096;  // firmware image bytes; at least the marker's 10 when a version is given
  ImagePattern pattern = ImagePattern::Mixed;
  std::optional<std::uint16_t> version;
  std::uint32_t seed = 1;
};

Bytes makeFirmwareImage(const ImageSpec& imageSpec);
// The firmware image padded with 0xFF to whole 64-byte blocks: the message that is signed.
Bytes paddedFirmware(const Bytes& firmware);
// A whole BIN file for `firmware`, signed with `key`.
Bytes signFirmware(const Bytes& firmware, const SigningKey& key);
Bytes makeSignedImage(const ImageSpec& imageSpec, const SigningKey& key);

}  // namespace korvane::sim
