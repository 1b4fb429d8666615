// A file path as a person types or pastes it into the path field: "~/Downloads/x.bin", a
// "file://" URL from a file manager, or a path with spaces around it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The paths to try for `typed`, in order: the text exactly as typed first (a file name may
// really start or end with a space), then what the person meant: trimmed of surrounding white
// space, a local file:// URL decoded, a leading "~" or "~/" expanded with `home` (none when
// `home` is empty). No empty path and no path twice; a URL of another host gives no path.
std::vector<std::string> typedPathCandidates(std::string_view typed, std::string_view home);

}  // namespace korvane
