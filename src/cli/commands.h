// The four commands of korvane-vad. Each returns its outcome to main; none ends the process.
#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/output.h"

namespace korvane::cli {

struct GlobalOptions {
  bool json = false;
  std::string device;  // --device: location or ID of the controller to use (the first one given)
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
};

struct InspectOptions {
  std::string file;
};

ExitCode listCommand(const GlobalOptions& global, Output& out);
ExitCode versionCommand(const GlobalOptions& global, const VersionOptions& options, Output& out);
ExitCode updateCommand(const GlobalOptions& global, const UpdateOptions& options, Output& out);
// update with --all or several --device: every chosen dock at once (cli/multi_update.cpp).
ExitCode updateSeveralCommand(const GlobalOptions& global, const UpdateOptions& options, Output& out);
ExitCode inspectCommand(const InspectOptions& options, Output& out);

}  // namespace korvane::cli
