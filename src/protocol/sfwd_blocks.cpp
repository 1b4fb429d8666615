/*
 * Walks an image in 64-byte blocks for SFWd, padding the last block with 0xFF and replacing any
 * block equal to the one before it by that block's first kRepeatLength bytes.
 */
#include <algorithm>

#include "protocol/update_sequence.h"

namespace korvane {
namespace {

constexpr std::array<std::uint8_t, kBlockLength> erasedBlock() {
  std::array<std::uint8_t, kBlockLength> block{};
  block.fill(0xFF);
  return block;
}

constexpr std::array<std::uint8_t, kBlockLength> kErasedBlock = erasedBlock();

}  // namespace

// previous_ starts on an all-0xFF block, so a leading erased block is already sent as a repeat.
SfwdBlocks::SfwdBlocks(std::span<const std::uint8_t> image) : image_(image), previous_(kErasedBlock) {}

std::span<const std::uint8_t> SfwdBlocks::next() {
  const std::size_t offset = index_ * kBlockLength;
  ++index_;
  // Call only while done() is false; the min cuts the last block short.
  std::span<const std::uint8_t> block = image_.subspan(offset, std::min(kBlockLength, image_.size() - offset));
  if (block.size() < kBlockLength) {
    const auto end = std::copy(block.begin(), block.end(), padded_.begin());
    std::fill(end, padded_.end(), std::uint8_t{0xFF});
    block = padded_;
  }
  if (std::equal(block.begin(), block.end(), previous_.begin(), previous_.end())) {
    return previous_.first(kRepeatLength);  // a repeat leaves the previous block as it was
  }
  previous_ = block;
  return block;
}

}  // namespace korvane
