// What `korvane-vad inspect` reports about a BIN file, worked out without a dock: its
// layout, the 64-byte blocks an update sends (and how many go in the 4-byte repeat form),
// the control transfers the whole update takes, and fingerprints of its parts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "usb/bytes.h"

namespace korvane::cli {

struct BinInspection {
  std::size_t fileLength = 0;
  std::string headerHex;  // the first (up to) 4 bytes
  bool headerValid = false;
  std::size_t publicKeyLength = 0;     // 384 when the file is long enough
  std::size_t signatureLength = 0;     // 384 when the file is long enough
  std::size_t imageLength = 0;         // everything after the two key blocks
  std::size_t blocks = 0;              // 64-byte SFWd blocks
  std::size_t repeatBlocks = 0;        // of those, sent as a 4-byte repeat
  std::size_t transfers = 0;           // control transfers of a whole update run
  std::string imageSha256;             // of the firmware image as it is in the file
  std::string publicKeySha256;         // of the 384-byte public-key block
  std::optional<std::string> refusal;  // why an update would refuse the file
};

// Blocks of an image that equal the block sent before them (the first one is compared with
// 64 bytes of 0xFF): the update sends these as the 4-byte repeat form.
std::size_t countRepeatBlocks(std::span<const std::uint8_t> image);

// Control transfers of one update run when every command finishes at its first poll: the
// version read, SFWi, one SFWd per block (64-byte or repeat form), twelve SFWs pieces and the
// reboot.
std::size_t updateTransferCount(std::size_t blocks, std::size_t repeatBlocks);

BinInspection inspectBin(const Bytes& file);

}  // namespace korvane::cli
