// What the three programs answer to --version: the program's name, the project version and
// the build number, in one form for all of them (and for the application log's run lines).
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The project version, for example "1.0.0".
std::string_view programVersion();

// The build number set when the project is configured, for example "1".
std::string_view programBuild();

// "korvane-vad 1.0.0 (build 1)": one line, no line feed.
std::string programVersionText(std::string_view program);

}  // namespace korvane
