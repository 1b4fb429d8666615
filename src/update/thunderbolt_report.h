// The hardware report of the Thunderbolt bus built from the kernel's list of routers, in the
// shape the macOS report tool gives: {"SPThunderboltDataType": [one map per domain]}, each
// router a map of text fields with the routers behind it under "_items".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane {

// One entry of the kernel's "thunderbolt" subsystem: its name ("<domain>-<route in hex>" for
// a router) and the attributes the report reads (vendor, vendor_name, device, device_name,
// unique_id), without their line ends.
struct ThunderboltDevice {
  std::string sysname;
  std::map<std::string, std::string> attributes;
};

// The report of the routers among `devices`; other entries (domains, services, retimers) are
// skipped. No devices give a report with an empty bus list.
nlohmann::json thunderboltReport(const std::vector<ThunderboltDevice>& devices);

// The attributes the report reads, in the order it reads them.
inline constexpr const char* kThunderboltAttributes[] = {"vendor", "vendor_name", "device", "device_name", "unique_id"};

// The devices of the "thunderbolt" subsystem as the system's device manager lists them;
// nothing where the system has no way to list them.
std::optional<std::vector<ThunderboltDevice>> listThunderboltDevices();

}  // namespace korvane
