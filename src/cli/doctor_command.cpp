// korvane-vad doctor: the state of this machine as an update would meet it, for the person at
// the terminal and for a bug report: the programs' versions, each attached controller (where,
// which, its version, the kernel driver that holds it, whether this account may open it and
// what to do if not, USB autosuspend, another program holding it), logind for the sleep
// inhibitor, the log folders, and where the logs and the trace are. It changes nothing, and a
// dock another program holds is not read.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/commands.h"
#include "cli/controller_report.h"
#include "cli/device_session.h"
#include "cli/run_record.h"
#include "log/path_text.h"
#include "log/plain_text.h"
#include "log/program_version.h"
#include "log/user_dirs.h"
#include "power/sleep_inhibitor.h"
#include "update/dock_lock.h"
#include "update/permission_diagnosis.h"
#include "usb/libusb_backend.h"
#include "usb/transfer_trace.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kUsbDevices = "/sys/bus/usb/devices";

std::optional<std::string> firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// The kernel driver bound to the controller's first interface ("usbfs" while a program holds
// it through libusb); nothing when none is.
std::optional<std::string> kernelDriver(const std::string& location) {
  std::error_code error;
  const auto target = fs::read_symlink(kUsbDevices / (location + ":1.0") / "driver", error);
  if (error) return std::nullopt;
  return target.filename().string();
}

json orNull(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json openedController(const DeviceSession& session, const USBDevice& device) {
  const auto read = session.readVersion(device);
  json entry = controllerJson(rowOf(device, read));
  entry["kernel_driver"] = orNull(kernelDriver(device.location));
  entry["autosuspend"] = orNull(firstLine(kUsbDevices / device.location / "power" / "control"));
  entry["access"] = nullptr;
  return entry;
}

json unopenedController(const AttachedController& controller, const AccessFacts& facts) {
  json entry = controllerJson(rowOf(controller));
  entry["kernel_driver"] = orNull(kernelDriver(controller.location));
  entry["autosuspend"] = orNull(firstLine(kUsbDevices / controller.location / "power" / "control"));
  entry["access"] = permissionDiagnosis({controller.location}, facts);
  return entry;
}

json folderJson(const std::optional<fs::path>& folder) {
  if (!folder) return {{"path", nullptr}, {"writable", false}};
  return {{"path", utf8Path(*folder)}, {"writable", folderWritable(*folder)}};
}

void printController(const json& c, Output& out) {
  std::string line = "Controller " + oneLineText(c["location"].get<std::string>()) + " (" +
                     c["vendor_id"].get<std::string>().substr(2) + ":" + c["product_id"].get<std::string>().substr(2) +
                     "): ";
  line += c["version"].is_null() ? "version not read" : "version " + c["version"].get<std::string>().substr(2);
  line += c["opened"].get<bool>() ? "; this account may open it" : "; this account may NOT open it";
  line += "; kernel driver: " + (c["kernel_driver"].is_null() ? "none" : c["kernel_driver"].get<std::string>());
  line += "; autosuspend: " + (c["autosuspend"].is_null() ? "unknown" : c["autosuspend"].get<std::string>());
  out.line(line);
  if (c.contains("held_by")) out.line("  held by another program: " + oneLineText(c["held_by"].dump()));
  if (!c["access"].is_null()) out.line("  " + oneLineText(c["access"].get<std::string>()));
}

void printFolder(const char* what, const json& folder, Output& out) {
  const std::string path = folder["path"].is_null() ? "(none)" : oneLineText(folder["path"].get<std::string>());
  out.line(std::string(what) + " " + path + ": " + (folder["writable"].get<bool>() ? "writable" : "NOT writable"));
}

json controllersJson(Output& out) {
  const auto session = DeviceSession::start();
  json list = json::array();
  for (const auto& device : session.controllers()) list.push_back(openedController(session, device));
  const auto facts = currentAccessFacts();
  for (const auto& controller : session.unopenedControllers()) list.push_back(unopenedController(controller, facts));
  if (list.empty()) out.line("No controller (0451:ace1) is attached.");
  for (const auto& c : list) printController(c, out);
  return list;
}

}  // namespace

ExitCode doctorCommand(const GlobalOptions& global, Output& out) {
  auto& doc = out.document();
  doc["programs"] = {{"korvane-vad", std::string(programVersion())}, {"libusb", libusbVersionText()}};
  out.line(programVersionText(kProgramName) + ", libusb " + libusbVersionText());
  doc["controllers"] = controllersJson(out);
  const bool logind = preventSleep("korvane-vad doctor", "Checking the sleep inhibitor").active();
  doc["sleep_inhibitor"] = logind;
  out.line(std::string("Sleep inhibitor (logind): ") +
           (logind ? "reachable" : "NOT reachable; updates run without it"));
  doc["log_folders"] = {{"downloads", folderJson(userDownloadsDir())}, {"documents", folderJson(userDocumentsDir())}};
  printFolder("Downloads folder (protocol log)", doc["log_folders"]["downloads"], out);
  printFolder("Documents folder (application log)", doc["log_folders"]["documents"], out);
  doc["logs"] = {{"protocol", protocolLogFile()}, {"application", applicationLogFile()}};
  out.line("Protocol log: " + oneLineText(protocolLogFile()));
  out.line("Application log: " + oneLineText(applicationLogFile()));
  const auto trace = !global.trace.empty() ? std::optional(global.trace)
                                           : (traceRequested() ? std::optional(traceRequested()->path) : std::nullopt);
  doc["trace"] = orNull(trace);
  out.line("Trace: " + (trace ? oneLineText(*trace) : std::string("none (korvane-vad --trace FILE ...)")));
  return ExitCode::Success;
}

}  // namespace korvane::cli
