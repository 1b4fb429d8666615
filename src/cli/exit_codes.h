// The command line's exit statuses, one meaning each, so that scripts can tell a dock that
// is not there from a file that is not fit to send and from an update that failed.
#pragma once

namespace korvane::cli {

enum class ExitCode : int {
  Success = 0,
  Failed = 1,         // the update or a device operation failed (or the user declined)
  Usage = 2,          // the command line itself is wrong
  NoDock = 3,         // no controller detected
  FileRefused = 4,    // the BIN file was refused before anything was sent
  Catalog = 5,        // the catalog or a firmware from it could not be fetched or was refused
  Interrupted = 130,  // a second Ctrl-C stopped the update (the controller was rebooted)
  Terminated = 143,   // SIGTERM stopped the update (the controller was rebooted)
};

constexpr int toInt(ExitCode code) { return static_cast<int>(code); }

// The --help footer that documents the statuses above.
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0    success (a list of no docks too)\n"
    "  1    the update or a device operation failed, or the update was declined\n"
    "  2    usage error (wrong command, option or argument; --yes missing without a terminal)\n"
    "  3    no dock detected (by version or update; an empty list exits 0)\n"
    "  4    the BIN file was refused before anything was sent to the dock\n"
    "  5    the catalog or its firmware could not be fetched or failed a check; nothing was\n"
    "       sent to a dock\n"
    "  130  interrupted: a second Ctrl-C stopped the update at a task boundary; the controller\n"
    "       was rebooted if any task had gone out\n"
    "  143  SIGTERM stopped the update at a task boundary; the controller was rebooted if any\n"
    "       task had gone out";

}  // namespace korvane::cli
