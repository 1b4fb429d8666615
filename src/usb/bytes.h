// A byte array: BIN images, 4CC data, transfer payloads and replies.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

using Bytes = std::vector<std::uint8_t>;

}  // namespace korvane
