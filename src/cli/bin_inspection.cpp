#include "cli/bin_inspection.h"

#include <algorithm>
#include <span>

#include "catalog/sha256.h"
#include "protocol/bin_image.h"
#include "protocol/registers.h"
#include "protocol/tasks.h"
#include "protocol/text_format.h"
#include "protocol/update_sequence.h"

namespace korvane::cli {
namespace {

// Transfers of each step when a command finishes at its first poll. A command is its data
// in pieces of at most 8 bytes, the 4CC text, one completion poll and (for tasks) one read.
constexpr std::size_t kVersionRead = 1;
constexpr std::size_t kCommandPollRead = 3;                                            // 4CC + poll + read
constexpr std::size_t kFullBlock = kBlockLength / kMaxPieceLength + kCommandPollRead;  // 11
constexpr std::size_t kRepeatBlock = 1 + kCommandPollRead;                             // 4-byte data + 3
constexpr std::size_t kSfwi = kCommandPollRead;                                        // no data
constexpr std::size_t kSfwsPieces = 2 * (kKeyBlockLength / kBlockLength);              // signature + key
constexpr std::size_t kSfwsPiece = kFullBlock;
constexpr std::size_t kReboot = 1 + 1 + 1;  // 2-byte data + 4CC + poll

}  // namespace

std::size_t countRepeatBlocks(std::span<const std::uint8_t> image) {
  SfwdBlocks blocks(image);
  std::size_t repeats = 0;
  while (!blocks.done()) {
    if (blocks.next().size() == kRepeatLength) ++repeats;
  }
  return repeats;
}

std::size_t updateTransferCount(std::size_t blocks, std::size_t repeatBlocks) {
  const std::size_t fullBlocks = blocks - std::min(blocks, repeatBlocks);
  return kVersionRead + kSfwi + fullBlocks * kFullBlock + repeatBlocks * kRepeatBlock + kSfwsPieces * kSfwsPiece +
         kReboot;
}

BinInspection inspectBin(const Bytes& file) {
  BinInspection result;
  result.fileLength = file.size();
  const std::span<const std::uint8_t> bytes(file);
  result.headerHex = hexDigits(bytes.first(std::min(file.size(), kBinHeaderLength)));
  result.refusal = binImageRefusal(file);
  result.headerValid = file.size() >= kBinHeaderLength &&
                       std::equal(secureUpdateBinaryHeader.begin(), secureUpdateBinaryHeader.end(), file.begin());
  if (file.size() < kMinimumBinLength) return result;
  const auto image = bytes.subspan(kImageOffset);
  const auto publicKey = bytes.subspan(kPublicKeyOffset, kKeyBlockLength);
  result.publicKeyLength = kKeyBlockLength;
  result.signatureLength = kKeyBlockLength;
  result.imageLength = image.size();
  result.blocks = SfwdBlocks(image).count();
  result.repeatBlocks = countRepeatBlocks(image);
  result.transfers = updateTransferCount(result.blocks, result.repeatBlocks);
  result.imageSha256 = sha256Hex(image);
  result.publicKeySha256 = sha256Hex(publicKey);
  return result;
}

}  // namespace korvane::cli
