// The operating system's hardware report for the Thunderbolt bus, as a JSON object.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/thunderbolt_report.h"

namespace korvane {

inline constexpr const char* kSystemProfilerPath = "/usr/sbin/system_profiler";

struct SystemProfileSources {
  std::filesystem::path tool = kSystemProfilerPath;
  std::function<std::optional<std::vector<ThunderboltDevice>>()> thunderboltDevices = listThunderboltDevices;
};

// Where the report tool exists, runs it ("SPThunderboltDataType", "-json") and parses its
// output; elsewhere builds the same shape from the system's list of Thunderbolt devices.
// Nothing when the tool cannot be started or its output is not a JSON object, or when
// there is neither the tool nor a list. Blocks while the tool runs.
std::optional<nlohmann::json> runSystemProfile(const SystemProfileSources& sources = {});

// Runs `tool` with the two arguments, its standard output on a pipe (standard input and
// error inherited), and parses everything it writes (posix/report_tool_posix.cpp; on Windows
// there is no such tool and no report).
// A tool that has not finished within `limit` is killed and gives no report.
inline constexpr std::chrono::milliseconds kReportToolLimit{10000};
std::optional<nlohmann::json> runReportTool(const std::filesystem::path& tool,
                                            std::chrono::milliseconds limit = kReportToolLimit);

}  // namespace korvane
