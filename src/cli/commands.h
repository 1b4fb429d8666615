// The four commands of korvane-vad. Each returns its outcome to main; none ends the process.
#pragma once

#include <string>
#include <vector>

#include "cli/console_routing.h"
#include "cli/exit_codes.h"
#include "cli/output.h"

namespace korvane::cli {

struct GlobalOptions {
  bool json = false;
  bool jsonLines = false;  // --json-lines: one JSON event per line
  bool verbose = false;    // -v: protocol lines on standard error
  bool quiet = false;      // -q: standard error carries errors only
  std::string device;      // --device: location, serial number or ID of the controller to use (the first given)
  std::vector<std::string> devices;  // every --device given (update takes several)
};

struct VersionOptions {
  double waitSeconds = 0;  // --wait: how long to wait for a controller to appear
};

struct UpdateOptions {
  std::string file;
  bool yes = false;     // --yes: no confirmation question
  bool noWait = false;  // --no-wait: do not wait for the controller to come back
  bool all = false;     // --all: every attached controller, in parallel
  bool dryRun = false;  // --dry-run: check and plan, send nothing but the version read
};

struct InspectOptions {
  std::string file;
};

// What a command may use besides its options: where its output goes and the console.
struct CommandContext {
  const GlobalOptions& global;
  Output& out;
  ConsoleRouting& console;
};

ExitCode listCommand(const GlobalOptions& global, Output& out);
ExitCode versionCommand(const GlobalOptions& global, const VersionOptions& options, Output& out);
ExitCode updateCommand(const CommandContext& context, const UpdateOptions& options);
// update with --all or several --device: every chosen dock at once (cli/multi_update.cpp).
ExitCode updateSeveralCommand(const CommandContext& context, const UpdateOptions& options);
ExitCode inspectCommand(const InspectOptions& options, Output& out);

}  // namespace korvane::cli
