// The launcher must itself run under umockdev's preload library (its uevents fail without
// it); it re-executes itself with LD_PRELOAD set when that is missing.
#pragma once

#include <optional>
#include <string>

namespace korvane::sim {

// Returns only when the process runs preloaded; otherwise re-executes it with the preload
// added, or answers why it cannot.
std::optional<std::string> ensureUmockdevPreload(char** argv);

}  // namespace korvane::sim
