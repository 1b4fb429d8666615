/*
 * Copies each argv entry, as raw bytes, into the argument list.
 */
#include "cli/program_arguments.h"

namespace korvane::cli {

std::vector<std::string> programArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace korvane::cli
