/*
 * Maps raw task result values to the SFWi, SFWd and SFWs enums by searching a fixed list of each
 * enum's cases, and names SFWd cases for the log. A raw value missing from its list gives no
 * value, so callers can tell an unknown code from a listed failure.
 */
#include "protocol/return_codes.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

// A linear search comparing each case's raw value; each list holds at most twelve cases.
template <typename Code, std::size_t N>
std::optional<Code> lookUp(const std::array<Code, N>& cases, unsigned raw) {
  const auto found = std::find_if(cases.begin(), cases.end(), [raw](Code c) { return rawValue(c) == raw; });
  if (found == cases.end()) return std::nullopt;
  return *found;
}

}  // namespace

template <>
std::optional<SFWiReturnCode> fromRawValue<SFWiReturnCode>(unsigned raw) {
  using enum SFWiReturnCode;
  // Each list must name every case of its enum, since a case left out would read as unknown. For
  // example, raw 5 maps to FAIL_CODE_5 here, while raw 9 gives no value for SFWi even though SFWs
  // lists it.
  static constexpr std::array cases{SUCCESS,     FAIL_CODE_4, FAIL_CODE_5, FAIL_CODE_6,
                                    FAIL_CODE_7, FAIL_CODE_8, FAIL_CODE_15};
  return lookUp(cases, raw);
}

template <>
std::optional<SFWdReturnCode> fromRawValue<SFWdReturnCode>(unsigned raw) {
  using enum SFWdReturnCode;
  static constexpr std::array cases{SUCCESS,
                                    FAIL_FLASH_ERASE_WRITE_ERROR,
                                    FAIL_SFWI_NOT_RUN_FIRST,
                                    FAIL_TOO_MUCH_DATA,
                                    FAIL_ACE_ID_NOT_IN_HEADER,
                                    FAIL_BINARY_TOO_LARGE,
                                    FAIL_DEVICE_ID_MISMATCH,
                                    FAIL_FLASH_ERROR_READ_ONLY,
                                    FAIL_UNKNOWN_ERROR};
  return lookUp(cases, raw);
}

template <>
std::optional<SFWsReturnCode> fromRawValue<SFWsReturnCode>(unsigned raw) {
  using enum SFWsReturnCode;
  static constexpr std::array cases{SUCCESS,      FAIL_CODE_4,  FAIL_CODE_6,  FAIL_CODE_7,  FAIL_CODE_8,  FAIL_CODE_9,
                                    FAIL_CODE_10, FAIL_CODE_11, FAIL_CODE_12, FAIL_CODE_13, FAIL_CODE_14, FAIL_CODE_15};
  return lookUp(cases, raw);
}

// The switch covers every declared case. The empty view after it is returned only for a value
// outside them, such as an unlisted number cast to the enum.
std::string_view caseName(SFWdReturnCode code) {
  switch (code) {
    case SFWdReturnCode::SUCCESS: return "SUCCESS";
    case SFWdReturnCode::FAIL_FLASH_ERASE_WRITE_ERROR: return "FAIL_FLASH_ERASE_WRITE_ERROR";
    case SFWdReturnCode::FAIL_SFWI_NOT_RUN_FIRST: return "FAIL_SFWI_NOT_RUN_FIRST";
    case SFWdReturnCode::FAIL_TOO_MUCH_DATA: return "FAIL_TOO_MUCH_DATA";
    case SFWdReturnCode::FAIL_ACE_ID_NOT_IN_HEADER: return "FAIL_ACE_ID_NOT_IN_HEADER";
    case SFWdReturnCode::FAIL_BINARY_TOO_LARGE: return "FAIL_BINARY_TOO_LARGE";
    case SFWdReturnCode::FAIL_DEVICE_ID_MISMATCH: return "FAIL_DEVICE_ID_MISMATCH";
    case SFWdReturnCode::FAIL_FLASH_ERROR_READ_ONLY: return "FAIL_FLASH_ERROR_READ_ONLY";
    case SFWdReturnCode::FAIL_UNKNOWN_ERROR: return "FAIL_UNKNOWN_ERROR";
  }
  return {};
}

}  // namespace korvane
