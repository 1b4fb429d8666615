/*
 * Parses the whole text as an unsigned 64-bit number, decimal or hexadecimal after 0x or 0X, and
 * rejects empty text, overflow and trailing characters.
 */
#include "sim/launcher/numbers.h"

#include <charconv>

namespace korvane::sim {

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace korvane::sim
