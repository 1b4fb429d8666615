/*
 * Uses the report tool when its path exists; otherwise it builds the report from the listed
 * Thunderbolt devices, and gives nothing when there is no list.
 */
#include "update/system_profile.h"

namespace korvane {

std::optional<nlohmann::json> runSystemProfile(const SystemProfileSources& sources) {
  std::error_code error;
  if (std::filesystem::exists(sources.tool, error)) return runReportTool(sources.tool);
  const auto devices = sources.thunderboltDevices();
  if (!devices) return std::nullopt;
  return thunderboltReport(*devices);
}

}  // namespace korvane
