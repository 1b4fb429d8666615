// Joins the pieces of one register write: pieces of 1 to 8 bytes, the block length in
// wIndex of the first piece and 0 on the rest, each piece as long as the host's writer
// makes it (8 bytes, the last one the remainder). Anything else is refused, which the
// model answers with a stall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "usb/bytes.h"

namespace korvane::sim {

inline constexpr std::size_t kMaxWritePiece = 8;

class BlockAssembler {
 public:
  enum class Outcome { Refused, Partial, Complete };
  struct Result {
    Outcome outcome = Outcome::Refused;
    Bytes block;  // the joined block when Complete
  };

  // capacity: the register's size; a block longer than that is refused.
  Result piece(std::uint16_t address, std::uint16_t wIndex, std::span<const std::uint8_t> data, std::size_t capacity);
  void reset() { pending_.reset(); }

 private:
  struct Pending {
    std::uint16_t address = 0;
    std::size_t total = 0;
    Bytes received;
  };
  std::optional<Pending> pending_;
};

}  // namespace korvane::sim
