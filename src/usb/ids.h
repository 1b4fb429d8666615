// USB identity of the dock's USB-PD controller.
#pragma once

#include <array>
#include <cstdint>

namespace korvane {

inline constexpr std::uint16_t controllerVendorID = 0x0451;  // Texas Instruments
inline constexpr std::uint16_t controllerProductID = 0xACE1;
// The dock maker's own USB vendor ID: the monitor's second filter entry and the
// hardware-report lookup.
inline constexpr std::uint16_t dockVendorID = 0x3171;

// The text form the hardware report uses: "0x" and four lower-case hexadecimal digits.
inline constexpr std::array<char, 7> vendorIDText(std::uint16_t id) {
  constexpr const char* digits = "0123456789abcdef";
  return {'0', 'x', digits[(id >> 12) & 0xF], digits[(id >> 8) & 0xF], digits[(id >> 4) & 0xF], digits[id & 0xF], '\0'};
}
inline constexpr auto dockVendorIDTextStorage = vendorIDText(dockVendorID);
inline constexpr const char* dockVendorIDText = dockVendorIDTextStorage.data();

}  // namespace korvane
