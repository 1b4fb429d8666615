// Number formats of the protocol log lines.
#pragma once

#include <string>

#include "usb/bytes.h"

namespace korvane {

// "0x" + upper-case hexadecimal without leading zeros ("0x0", "0xF", "0x1A").
std::string hexWithPrefix(unsigned value);

// "[" + the bytes in decimal, separated by ", " + "]" ("[0, 0]").
std::string bracketedDecimal(const Bytes& bytes);

}  // namespace korvane
