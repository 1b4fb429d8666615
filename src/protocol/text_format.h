// Number formats of the protocol log lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "usb/bytes.h"

namespace korvane {

// "0x" + upper-case hexadecimal without leading zeros ("0x0", "0xF", "0x1A").
std::string hexWithPrefix(unsigned value);

// The bytes as lower-case hexadecimal, two digits each, no separators.
std::string hexDigits(std::span<const std::uint8_t> bytes);

// "[" + the bytes in decimal, separated by ", " + "]" ("[0, 0]").
std::string bracketedDecimal(std::span<const std::uint8_t> bytes);

}  // namespace korvane
