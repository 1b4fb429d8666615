// The controller's register map as both ends of the wire use it: vendor requests, register
// addresses and the largest piece of one register write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr std::uint8_t kRegisterWriteRequestType = 0x40;
inline constexpr std::uint8_t kRegisterWriteRequest = 0xFD;
inline constexpr std::uint8_t kRegisterReadRequestType = 0xC0;
inline constexpr std::uint8_t kRegisterReadRequest = 0xFE;
inline constexpr std::uint16_t kCommandRegister = 0x1E;
inline constexpr std::uint16_t kDataRegister = 0x1F;
inline constexpr std::uint16_t kVersionRegister = 0x06;
inline constexpr std::size_t kMaxPieceLength = 8;

}  // namespace korvane
