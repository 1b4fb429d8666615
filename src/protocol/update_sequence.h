// The two update sequences: streaming a firmware image (SFWi + SFWd blocks) and the whole
// signed update of a BIN image (checks, image, signature and public-key pieces).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "usb/bytes.h"

namespace korvane {

// Called on the worker thread with a status text and a percentage.
using ProgressCallback = std::function<void(const std::string& status, double progress)>;

inline constexpr std::size_t kBinHeaderLength = 4;
inline constexpr std::size_t kKeyBlockLength = 384;
inline constexpr std::size_t kMinimumBinLength = 772;
inline constexpr std::size_t kBlockLength = 64;

std::vector<Bytes> grouper(const Bytes& bytes, std::uint8_t fill, int groupSize);

// What common_update sends for each 64-byte block of an image: the block, or its first 4
// bytes when it equals the block before (the first "block before" is 64 bytes of 0xFF).
std::vector<Bytes> sfwdPayloads(const Bytes& update_data);
inline constexpr std::size_t kRepeatLength = 4;

bool common_update(const Bytes& update_data, const ProgressCallback& progress = {});

bool secure_update_binary(const Bytes& binData, const ProgressCallback& progress = {},
                          std::string_view signature_padding = "pss");

}  // namespace korvane
