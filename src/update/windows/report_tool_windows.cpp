// Windows has no hardware report tool of the kind the run asks (system_profiler): the query
// has no answer, and the run goes on without it.
#include "update/system_profile.h"

namespace korvane {

std::optional<nlohmann::json> runReportTool(const std::filesystem::path&, std::chrono::milliseconds) {
  return std::nullopt;
}

}  // namespace korvane
