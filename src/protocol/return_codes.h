// The result codes of the three SFW tasks: the low four bits of a task's status byte.
// Raw value 0 is success; a raw value that is not listed is no case at all.
#pragma once

#include <optional>
#include <string_view>

namespace korvane {

// SFWd's cases carry the controller's names; they are printed in the protocol log.
enum class SFWdReturnCode : unsigned {
  SUCCESS = 0,
  FAIL_FLASH_ERASE_WRITE_ERROR = 4,
  FAIL_SFWI_NOT_RUN_FIRST = 6,
  FAIL_TOO_MUCH_DATA = 7,
  FAIL_ACE_ID_NOT_IN_HEADER = 8,
  FAIL_BINARY_TOO_LARGE = 9,
  FAIL_DEVICE_ID_MISMATCH = 10,
  FAIL_FLASH_ERROR_READ_ONLY = 13,
  FAIL_UNKNOWN_ERROR = 15,
};

// SFWi's and SFWs's failures are only ever printed as numbers; their cases are named by value.
enum class SFWiReturnCode : unsigned {
  SUCCESS = 0,
  FAIL_CODE_4 = 4,
  FAIL_CODE_5 = 5,
  FAIL_CODE_6 = 6,
  FAIL_CODE_7 = 7,
  FAIL_CODE_8 = 8,
  FAIL_CODE_15 = 15,
};

enum class SFWsReturnCode : unsigned {
  SUCCESS = 0,
  FAIL_CODE_4 = 4,
  FAIL_CODE_6 = 6,
  FAIL_CODE_7 = 7,
  FAIL_CODE_8 = 8,
  FAIL_CODE_9 = 9,
  FAIL_CODE_10 = 10,
  FAIL_CODE_11 = 11,
  FAIL_CODE_12 = 12,
  FAIL_CODE_13 = 13,
  FAIL_CODE_14 = 14,
  FAIL_CODE_15 = 15,
};

// The case with this raw value, or no value when there is none.
template <typename Code>
std::optional<Code> fromRawValue(unsigned raw);

template <>
std::optional<SFWiReturnCode> fromRawValue<SFWiReturnCode>(unsigned raw);
template <>
std::optional<SFWdReturnCode> fromRawValue<SFWdReturnCode>(unsigned raw);
template <>
std::optional<SFWsReturnCode> fromRawValue<SFWsReturnCode>(unsigned raw);

template <typename Code>
constexpr unsigned rawValue(Code code) {
  return static_cast<unsigned>(code);
}

// The case's name exactly as declared ("FAIL_TOO_MUCH_DATA").
std::string_view caseName(SFWdReturnCode code);

}  // namespace korvane
