#include "update/controller_steps.h"

#include <cstdio>

#include "protocol/tasks.h"
#include "protocol/registers.h"

namespace korvane {
namespace {

constexpr std::uint16_t kVersionLength = 9;

}  // namespace

std::shared_ptr<Driver> findController() {
  auto driver = global_driver.load();
  if (!driver || !driver->usb_find()) return nullptr;
  return driver;
}

std::optional<std::string> readControllerVersion() {
  const auto driver = global_driver.load();
  if (!driver) return std::nullopt;
  const auto reply = driver->usb_read(kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0, kVersionLength);
  if (!reply || reply->size() < 2) return std::nullopt;
  return versionText(*reply);
}

std::string versionText(const Bytes& reply) {
  char text[5] = {};
  std::snprintf(text, sizeof text, "%02X%02X", unsigned{reply.at(1)}, unsigned{reply.at(0)});
  return text;
}

bool runSecureUpdate(const Bytes& binData, const ProgressCallback& progress) {
  return secure_update_binary(binData, progress, "pss");
}

void rebootController() { slave_reboot(0); }

}  // namespace korvane
