/*
 * Collects write pieces by the header's rules: a 20-byte block must arrive as pieces of 8, 8 and
 * 4.
 */
#include "sim/block_assembler.h"

#include <algorithm>

namespace korvane::sim {

BlockAssembler::Result BlockAssembler::piece(std::uint16_t address, std::uint16_t wIndex,
                                             std::span<const std::uint8_t> data, std::size_t capacity) {
  if (data.empty() || data.size() > kMaxWritePiece) return {};
  if (wIndex != 0) {
    // A first piece starts a new block; an unfinished one is dropped, as the controller does.
    if (wIndex > capacity) {
      pending_.reset();
      return {};
    }
    pending_ = Pending{address, wIndex, {}};
  } else if (!pending_ || pending_->address != address) {
    return {};
  }
  auto& block = *pending_;
  const auto expected = std::min(kMaxWritePiece, block.total - block.received.size());
  // A piece of the wrong length drops the block, so the host must start again with a first piece.
  if (data.size() != expected) {
    pending_.reset();
    return {};
  }
  block.received.insert(block.received.end(), data.begin(), data.end());
  if (block.received.size() < block.total) return {Outcome::Partial, {}};
  Result done{Outcome::Complete, std::move(block.received)};
  pending_.reset();
  return done;
}

}  // namespace korvane::sim
