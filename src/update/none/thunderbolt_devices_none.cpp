// Where the system has no device manager the program can ask, the Thunderbolt bus cannot be
// listed: the dock lookup then has no answer, which the run allows.
#include "update/thunderbolt_report.h"

namespace korvane {

std::optional<std::vector<ThunderboltDevice>> listThunderboltDevices() { return std::nullopt; }

}  // namespace korvane
