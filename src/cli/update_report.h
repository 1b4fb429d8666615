// The writing part of `korvane-vad update` as people see it: its start and progress on standard
// error (or as events), and what a dry run shows instead of writing.
#pragma once

#include <optional>
#include <span>

#include "cli/bin_inspection.h"
#include "cli/commands.h"
#include "cli/update_outcome.h"
#include "cli/update_progress.h"
#include "usb/usb_types.h"

namespace korvane::cli {

// At full speed a control transfer takes at least one 1 ms frame; the controller's own
// work (flash writes, the signature check) comes on top.
inline constexpr double kFullSpeedTransferSeconds = 0.001;

// The start of the writing, once the version is read and the user agreed: the "start" event,
// the write step and the progress display.
void announceFlash(const CommandContext& c, const Bytes& binData, const std::string& fromVersion,
                   std::optional<UpdateProgress>& progress);

// What an update with this file would send to this controller; nothing is sent.
ExitCode reportDryRun(const USBDevice& device, const std::string& version, const BinInspection& plan, Output& out);

}  // namespace korvane::cli
