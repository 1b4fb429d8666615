// The device steps of one update run, shared by the window's run and the command line:
// find the controller, read its version, run the signed update, reboot it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "usb/bytes.h"
#include "usb/driver.h"

namespace korvane {

// The driver in global_driver when its usb_find() says the controller is attached;
// otherwise null (also when there is no driver at all).
std::shared_ptr<Driver> findController();

// The version read: 0xC0 / 0xFE, register 6, index 0, 9 bytes, on global_driver.
// Nothing when there is no driver or the read fails.
std::optional<std::string> readControllerVersion();

// Four upper-case hexadecimal digits: byte 1, then byte 0 of the version reply.
std::string versionText(const Bytes& reply);

// The signed update of a whole BIN image with PSS padding; true when every stage succeeded.
// With a control, the run stops at the next transfer once it is asked to, and the control
// tells why a failed run failed; an interrupted run logs one line saying so.
bool runSecureUpdate(const Bytes& binData, const ProgressCallback& progress, RunControl* control = nullptr);

// The line logged when a run was stopped before it finished.
inline constexpr const char* kLogUpdateInterrupted =
    "Update interrupted: streaming stopped, the controller is rebooted without the new firmware.";

// Reboots controller 0; sent after every update attempt, whatever its outcome.
void rebootController();

}  // namespace korvane
