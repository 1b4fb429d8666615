// The virtual dock's own convention for a test image's version: the BIN layout has no
// version field, so a test image may start its firmware image with a 10-byte marker:
// "KVDV", the version (u16, little-endian), the firmware image length in bytes including
// the marker (u32, little-endian). A dock that finds it takes the version when the image
// is installed and knows how much data to expect; an image without it keeps the old version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "usb/bytes.h"

namespace korvane::sim {

inline constexpr std::size_t kImageMarkerLength = 10;

struct ImageMarker {
  std::uint16_t version = 0;
  std::uint32_t imageLength = 0;
};

// The marker at the start of `image`, if it is there and its length is at least the
// marker's own.
std::optional<ImageMarker> readImageMarker(std::span<const std::uint8_t> image);
Bytes encodeImageMarker(const ImageMarker& marker);

}  // namespace korvane::sim
