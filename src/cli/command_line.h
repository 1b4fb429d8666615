// The whole command line: parses the arguments with CLI11, runs one command and returns the
// process's exit status. main() only hands over argc/argv.
#pragma once

namespace korvane::cli {

int runCommandLine(int argc, char** argv);

}  // namespace korvane::cli
