// Loading a BIN file from disk and the checks an image must pass before anything is sent
// to the controller.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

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

// The line secure_update_binary would log when it refuses `image` (length first, then the
// header), or nothing when the image passes both checks.
std::optional<std::string> binImageRefusal(const Bytes& image);

}  // namespace korvane
