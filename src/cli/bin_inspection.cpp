#include "cli/bin_inspection.h"

#include <algorithm>
#include <span>

#include "cli/sha256.h"
#include "protocol/registers.h"
#include "protocol/tasks.h"
#include "protocol/update_sequence.h"
#include "update/bin_file.h"

namespace korvane::cli {
namespace {

// Transfers of each step when a command finishes at its first poll. A command is its data
// in pieces of at most 8 bytes, the 4CC text, one completion poll and (for tasks) one read.
constexpr std::size_t kVersionRead = 1;
constexpr std::size_t kCommandPollRead = 3;                           // 4CC + poll + read
constexpr std::size_t kFullBlock = kBlockLength / kMaxPieceLength + kCommandPollRead;  // 11
constexpr std::size_t kRepeatBlock = 1 + kCommandPollRead;            // 4-byte data + 3
constexpr std::size_t kSfwi = kCommandPollRead;                       // no data
constexpr std::size_t kSfwsPieces = 2 * (kKeyBlockLength / kBlockLength);  // signature + key
constexpr std::size_t kSfwsPiece = kFullBlock;
constexpr std::size_t kReboot = 1 + 1 + 1;                            // 2-byte data + 4CC + poll

// The header every BIN file starts with, as hexEncodedString writes it.
constexpr const char* kHeaderHex = "0100efac";

std::span<const std::uint8_t> part(const Bytes& file, std::size_t offset, std::size_t length) {
  return std::span<const std::uint8_t>(file).subspan(offset, length);
}

}  // namespace

std::size_t countRepeatBlocks(const Bytes& image) {
  const auto payloads = sfwdPayloads(image);
  return static_cast<std::size_t>(
      std::count_if(payloads.begin(), payloads.end(), [](const Bytes& p) { return p.size() == kRepeatLength; }));
}

std::size_t updateTransferCount(std::size_t blocks, std::size_t repeatBlocks) {
  const std::size_t fullBlocks = blocks - std::min(blocks, repeatBlocks);
  return kVersionRead + kSfwi + fullBlocks * kFullBlock + repeatBlocks * kRepeatBlock + kSfwsPieces * kSfwsPiece +
         kReboot;
}

BinInspection inspectBin(const Bytes& file) {
  BinInspection result;
  result.fileLength = file.size();
  const auto headerLength = std::min(file.size(), kBinHeaderLength);
  result.headerHex = hexEncodedString(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerLength)));
  result.refusal = binImageRefusal(file);
  result.headerValid = result.headerHex == kHeaderHex;
  if (file.size() < kMinimumBinLength) return result;
  const Bytes image(file.begin() + static_cast<std::ptrdiff_t>(kMinimumBinLength), file.end());
  result.publicKeyLength = kKeyBlockLength;
  result.signatureLength = kKeyBlockLength;
  result.imageLength = image.size();
  result.blocks = grouper(image, 0xFF, static_cast<int>(kBlockLength)).size();
  result.repeatBlocks = countRepeatBlocks(image);
  result.transfers = updateTransferCount(result.blocks, result.repeatBlocks);
  result.imageSha256 = sha256Hex(image);
  result.publicKeySha256 = sha256Hex(part(file, kBinHeaderLength, kKeyBlockLength));
  return result;
}

}  // namespace korvane::cli
