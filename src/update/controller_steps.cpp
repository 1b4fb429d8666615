#include "update/controller_steps.h"

#include <cstdio>

#include "log/protocol_log.h"
#include "protocol/tasks.h"
#include "protocol/registers.h"

namespace korvane {
namespace {

constexpr std::uint16_t kVersionLength = 9;
// The version is the first two bytes of the reply: a shorter reply carries no version.
constexpr std::size_t kVersionBytesNeeded = 2;

}  // namespace

std::shared_ptr<Driver> findController() {
  auto driver = global_driver.load();
  if (!driver || !driver->usb_find()) return nullptr;
  return driver;
}

std::optional<std::string> readControllerVersion() {
  const auto driver = global_driver.load();
  if (!driver) return std::nullopt;
  const auto reply =
      driver->usb_read_reply(kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0, kVersionLength);
  if (!reply || reply->received < kVersionBytesNeeded) return std::nullopt;
  return versionText(reply->bytes);
}

std::string versionText(const Bytes& reply) {
  char text[5] = {};
  std::snprintf(text, sizeof text, "%02X%02X", unsigned{reply.at(1)}, unsigned{reply.at(0)});
  return text;
}

bool runSecureUpdate(const Bytes& binData, const ProgressCallback& progress, RunControl* control) {
  RunControl own;
  RunControl& run = control != nullptr ? *control : own;
  bool updated = false;
  {
    const RunControl::Scope scope(run);
    updated = secure_update_binary(binData, progress, "pss");
  }
  if (!updated && run.failure().code == FailureCode::interrupted) sfwepLogBoth(kLogUpdateInterrupted);
  return updated;
}

void rebootController() { slave_reboot(0); }

}  // namespace korvane
