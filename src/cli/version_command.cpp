// korvane-vad version: reads the controller's version register and prints the same
// four-digit text as the window. --wait gives a controller time to appear first.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "cli/commands.h"
#include "cli/controller_choice.h"
#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "log/console.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

// A wait longer than one day is cut to one day.
constexpr double kLongestWaitSeconds = 24.0 * 3600.0;

void waitForController(const DeviceSession& session, const GlobalOptions& global, double seconds) {
  // Written this way so that zero, negative and NaN waits all skip waiting.
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, kLongestWaitSeconds);
  // Rounded up to whole milliseconds: 0.0004 s waits 1 ms rather than 0.
  const auto timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
  // With no --device given, any controller ends the wait.
  session.waitFor([&](const USBDevice& d) { return global.device.empty() || deviceMatches(d, global.device); },
                  timeout);
}

}  // namespace

ExitCode versionCommand(const GlobalOptions& global, const VersionOptions& options, Output& out) {
  const auto session = DeviceSession::start();
  waitForController(session, global, options.waitSeconds);
  const auto choice = chooseControllerFor(session, global, out);
  // Without a chosen controller, the chooser's exit code is returned as it is.
  if (!choice.device) return choice.problem;
  out.document()["device"] = controllerJson(rowOf(*choice.device, std::nullopt));
  out.step(steps::kReadVersion);
  const auto read = session.readVersion(*choice.device);
  // A dock held by another process is reported at the find-controller step, before any version is
  // read.
  if (read.holder)
    return out.fail(failureAt(FailureCode::busyElsewhere, steps::kFindController, dockBusyText(*read.holder)));
  if (!read.refusal.empty()) return out.fail(failureAt(FailureCode::failed, steps::kFindController, read.refusal));
  const auto& version = read.version;
  // A missing version with no refusal counts as no reply, and it is written to the system log as
  // well.
  if (!version) {
    systemLog(texts::kLogVersionFailed);
    return out.fail(failureAt(FailureCode::noReply, steps::kReadVersion,
                              std::string(texts::kVersionFailedTitle) + "\n" + texts::kNoDockMessage));
  }
  systemLog(texts::kLogDeviceFound + *version);
  // The version goes into the device entry and also at the top level of the document.
  out.document()["device"]["version"] = versionJson(*version);
  out.document()["version"] = versionJson(*version);
  out.line(texts::kCurrentVersionPrefix + *version + ".");
  return ExitCode::Success;
}

}  // namespace korvane::cli
