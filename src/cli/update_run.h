// The writing part of `korvane-vad update`: the signed update and the reboot that always
// follows it, with progress on standard error (or as events), and what a dry run shows
// instead of writing.
#pragma once

#include "cli/bin_inspection.h"
#include "cli/commands.h"
#include "cli/update_outcome.h"
#include "protocol/controller_link.h"
#include "usb/usb_types.h"

namespace korvane::cli {

// At full speed a control transfer takes at least one 1 ms frame; the controller's own
// work (flash writes, the signature check) comes on top.
inline constexpr double kFullSpeedTransferSeconds = 0.001;

// Runs the update on the chosen controller (its version already read), then reboots it.
// `outcome.failure` says why when it failed.
UpdateOutcome flashAndReboot(const CommandContext& c, const ControllerLink& link, const Bytes& binData,
                             const std::string& fromVersion);

// What an update with this file would send to this controller; nothing is sent.
ExitCode reportDryRun(const USBDevice& device, const std::string& version, const BinInspection& plan, Output& out);

}  // namespace korvane::cli
