/*
 * Reads and writes the 10-byte version marker that may open a test firmware image: "KVDV", a
 * little-endian u16 version and a little-endian u32 total length.
 */
#include "sim/image_marker.h"

#include <algorithm>
#include <array>

namespace korvane::sim {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'K', 'V', 'D', 'V'};

}  // namespace

std::optional<ImageMarker> readImageMarker(std::span<const std::uint8_t> image) {
  // A span shorter than the marker, or one without the magic, has no marker.
  if (image.size() < kImageMarkerLength) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), image.begin())) return std::nullopt;
  ImageMarker marker;
  // Little-endian: bytes 0x34, 0x12 at offsets 4 and 5 give version 0x1234.
  marker.version = static_cast<std::uint16_t>(image[4] | (image[5] << 8));
  marker.imageLength = static_cast<std::uint32_t>(image[6]) | (static_cast<std::uint32_t>(image[7]) << 8) |
                       (static_cast<std::uint32_t>(image[8]) << 16) | (static_cast<std::uint32_t>(image[9]) << 24);
  // A length below 10 would leave no room for the marker itself, so it counts as absent.
  if (marker.imageLength < kImageMarkerLength) return std::nullopt;
  return marker;
}

// Writes the same layout readImageMarker reads, always 10 bytes, so
// readImageMarker(encodeImageMarker(m)) gives m back whenever m.imageLength is at least 10.
Bytes encodeImageMarker(const ImageMarker& marker) {
  Bytes bytes(kMagic.begin(), kMagic.end());
  bytes.push_back(static_cast<std::uint8_t>(marker.version & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(marker.version >> 8));
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>((marker.imageLength >> shift) & 0xFF));
  }
  return bytes;
}

}  // namespace korvane::sim
