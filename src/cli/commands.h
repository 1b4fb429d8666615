// The four commands of korvane-vad. Each returns its outcome to main; none ends the process.
#pragma once

#include <cstdint>
#include <optional>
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
  std::string catalog;               // --catalog: the firmware catalog's address
  std::string trace;                 // --trace: every control transfer into this file
  bool traceSerial = false;          // --trace-serial: keep the serial numbers in the trace
};

struct VersionOptions {
  double waitSeconds = 0;  // --wait: how long to wait for a controller to appear
};

struct UpdateOptions {
  std::string file;
  bool yes = false;                           // --yes: no confirmation question
  bool noWait = false;                        // --no-wait: do not wait for the controller to come back
  bool all = false;                           // --all: every attached controller, in parallel
  bool dryRun = false;                        // --dry-run: check and plan, send nothing but the version read
  bool latest = false;                        // --latest: the newest firmware in the catalog instead of FILE
  bool allowOlder = false;                    // --allow-older: with --latest, also a firmware older than the dock's
  bool reinstall = false;                     // --reinstall: with --latest, also the firmware the dock already runs
  std::optional<std::string> targetVersion;   // the version FILE holds, when known (from the catalog)
  std::optional<std::string> expectedSha256;  // FILE's SHA-256 as checked (from the catalog)
  // With --latest and several docks: the locations of the docks that need the firmware.
  std::optional<std::vector<std::string>> onlyLocations;
};

// catalog add CATALOG FILE: the entry for FILE in the catalog file CATALOG.
struct CatalogAddOptions {
  std::string catalogFile;
  std::string file;
  std::string version;
  std::string url;
  std::string notes;
  std::string releaseDate;
  std::vector<std::string> usbIds;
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
// catalog: the catalog's entries and, for each attached dock, whether a newer firmware exists.
ExitCode catalogCommand(const GlobalOptions& global, Output& out);
ExitCode catalogAddCommand(const CatalogAddOptions& options, Output& out);
// doctor: this machine's state as an update would meet it (cli/doctor_command.cpp).
ExitCode doctorCommand(const GlobalOptions& global, Output& out);
// update --latest: the newest catalog firmware for each chosen dock (cli/latest_update.cpp).
ExitCode updateLatestCommand(const CommandContext& context, UpdateOptions options);

}  // namespace korvane::cli
