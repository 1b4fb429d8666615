// The process's two diagnostic streams that are not files: console lines (what the
// system prints for the user, normally on standard output) and the system log (timestamped
// diagnostics on standard error). Everything goes through one sink so that a front end can
// move console lines to standard error (the command line's JSON mode owns standard output)
// and tests can capture them.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace korvane {

enum class ConsoleChannel { Console, SystemLog };

// Receives one line without its line feed.
using ConsoleSink = std::function<void(ConsoleChannel, std::string_view line)>;

// Prints one console line (a line feed is added).
void consoleLine(std::string_view text);

// Writes one timestamped diagnostic line to the system log (standard error by default).
void systemLog(std::string_view text);

// Replaces the sink; an empty sink restores the default streams.
void setConsoleSink(ConsoleSink sink);

// Points console lines at a stream (stdout by default); the system log stays on stderr.
// Lines are flushed one by one only when the stream is a terminal.
void setConsoleStream(std::FILE* stream);

// Writes out console lines still buffered: call before writing to standard error directly,
// so that both keep their order when they go to the same file.
void flushConsole();

}  // namespace korvane
