// USB identity of the dock's USB-PD controller.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr std::uint16_t controllerVendorID = 0x0451;   // Texas Instruments
inline constexpr std::uint16_t controllerProductID = 0xACE1;
// The dock maker's own USB vendor ID: the monitor's second filter entry and the
// hardware-report lookup ("0x3171").
inline constexpr std::uint16_t dockVendorID = 0x3171;
inline constexpr const char* dockVendorIDText = "0x3171";

}  // namespace korvane
