// The device steps of one update run, shared by the window's run and the command line:
// find the controller and bind a link to it, read its version (also while holding the dock,
// for reads outside a run), run the signed update.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/controller_link.h"
#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "update/dock_lock.h"
#include "usb/bytes.h"
#include "usb/driver.h"

namespace korvane {

// usb_find() on global_driver and a link bound to the controller it found, in one step;
// nothing when no controller is attached (also when there is no driver at all). With
// `chosen`, that attached controller is the one looked for.
std::optional<ControllerLink> findController(std::optional<std::uint64_t> chosen = std::nullopt);

// A link bound to the attached controller with this ID, or nothing.
std::optional<ControllerLink> bindController(const Driver& driver, std::uint64_t id);

// The version read: 0xC0 / 0xFE, register 6, index 0, 9 bytes. Nothing when it fails or
// the reply is too short to hold a version.
std::optional<std::string> readControllerVersion(const ControllerLink& link);

// A version read made while holding the dock's exclusion, as every read outside an update run
// is (a listing, the version command, the window's dock chooser): a dock that another program
// holds is never read, and its holder is named instead. Does not wait for the holder.
struct HeldVersionRead {
  std::optional<std::string> version;  // nothing when not read, or the read failed
  std::optional<DockHolder> holder;    // set when another open of the dock holds it
  std::string refusal;                 // set when the dock's node cannot stand for it
};
HeldVersionRead readVersionHoldingDock(const ControllerLink& link);

// Four upper-case hexadecimal digits: byte 1, then byte 0 of the version reply.
std::string versionText(std::span<const std::uint8_t> reply);

// The signed update of a whole BIN image with PSS padding; true when every stage succeeded.
// With a control, a stop ends the run at the next task boundary, and the control tells why a
// failed run failed; a stopped run logs one line saying so (kLogStoppedBeforeFlashing when no
// SFW task went out).
bool secureUpdateInRun(const ControllerLink& link, std::span<const std::uint8_t> image,
                       const ProgressCallback& progress, RunControl* control = nullptr);

// The line logged when a run was stopped after its first SFW task, before it finished.
inline constexpr const char* kLogUpdateInterrupted =
    "Update interrupted: streaming stopped, the controller is rebooted without the new firmware.";
// The line logged in place of the flash lines when a stop came before any SFW task.
inline constexpr const char* kLogStoppedBeforeFlashing = "Update stopped before flashing; the dock was not changed.";

}  // namespace korvane
