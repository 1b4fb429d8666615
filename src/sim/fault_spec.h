// The virtual dock's options in their text form, as the launcher takes them:
//   --fail TASK:CODE[@CALL]   result CODE (0-15) for TASK (sfwi, sfwd, sfws, dsrt), on every
//                             call or only on call CALL (from 1)      e.g. --fail sfwd:4@3
//   --busy TASK:POLLS | TASK:MSms   the task reads busy for POLLS polls / MS milliseconds
//   --stall-at N  --short-at N  --unplug-after N   (transfers counted from 1)
//   --wrong-key   --latency-us US   --version V   --reboot-delay-ms MS   --key-flags F
// Numbers are decimal or 0x-prefixed hexadecimal. Each parser leaves `options` alone and
// answers a one-line error text when the argument is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/dock_options.h"

namespace korvane::sim {

std::optional<Task> parseTask(std::string_view text);
std::optional<TaskFault> parseTaskFault(std::string_view text, std::string& error);

// The options that take a value, and those that do not ("--wrong-key").
const std::vector<std::string>& dockValueOptions();
const std::vector<std::string>& dockFlagOptions();

// Applies one option ("--fail") with its value (empty for a flag) to `options`; the error
// text when the option is unknown or its value is wrong.
std::optional<std::string> applyDockOption(std::string_view option, std::string_view value, DockOptions& options);

// A whole list such as {"--fail", "sfws:12", "--wrong-key", "--stall-at=120"} on top of
// `base`; no value and an error text on the first wrong argument.
std::optional<DockOptions> parseDockArguments(const std::vector<std::string>& arguments, std::string& error,
                                              DockOptions base = {});

}  // namespace korvane::sim
