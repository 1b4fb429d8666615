// Loading a BIN file from disk, read once into one buffer. The image's own checks
// (binImageRefusal) are in protocol/bin_image.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "protocol/bin_image.h"
#include "usb/bytes.h"

namespace korvane {

// Controller images are far smaller; anything bigger is not an image of ours.
inline constexpr std::size_t kMaximumBinFileSize = 16U * 1024U * 1024U;

struct BinFileLoad {
  std::optional<Bytes> bytes;  // the whole file, when it could be used
  std::string error;           // why not, for people; empty on success
};

// Reads a whole regular file of at most kMaximumBinFileSize bytes. Folders, FIFOs and
// devices are refused without being read, so the call never blocks on them.
BinFileLoad loadBinFile(const std::string& path);

}  // namespace korvane
