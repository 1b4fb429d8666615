// Numbers on the command line: decimal or 0x-prefixed hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::sim {

std::optional<std::uint64_t> parseNumber(std::string_view text);

}  // namespace korvane::sim
