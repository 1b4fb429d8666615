// korvane-vad: the command line of the Korvane VAD firmware updater.
#include "cli/command_line.h"

int main(int argc, char** argv) { return korvane::cli::runCommandLine(argc, argv); }
