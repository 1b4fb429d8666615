// The hardware report of the Thunderbolt bus built from Linux sysfs, in the shape the
// macOS report tool gives: {"SPThunderboltDataType": [one map per domain]}, each router a
// map of text fields with the routers behind it under "_items".
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace korvane {

inline constexpr const char* kThunderboltSysfsDevices = "/sys/bus/thunderbolt/devices";

// Reads the routers under `devicesDir` (entries named "<domain>-<route in hex>"). A missing
// folder gives a report with an empty bus list.
nlohmann::json thunderboltReportFromSysfs(const std::filesystem::path& devicesDir);

}  // namespace korvane
