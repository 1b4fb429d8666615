/*
 * Binds ControllerLinks through the global or a given driver, reads the controller's version
 * register into text, optionally while holding the dock's exclusion, and runs the signed update
 * under a RunControl that a stop can end before it starts.
 */
#include "update/controller_steps.h"

#include <array>
#include <cstdio>

#include "protocol/link_log.h"
#include "protocol/registers.h"
#include "protocol/tasks.h"

namespace korvane {
namespace {

constexpr std::size_t kVersionLength = 9;
// The version is the first two bytes of the reply: a shorter reply carries no version.
constexpr std::size_t kVersionBytesNeeded = 2;

}  // namespace

std::optional<ControllerLink> findController(std::optional<std::uint64_t> chosen) {
  const auto driver = global_driver.load();
  if (!driver) return std::nullopt;
  auto bound = driver->findAndBind(chosen);
  if (!bound) return std::nullopt;
  return ControllerLink(std::move(*bound));
}

std::optional<ControllerLink> bindController(const Driver& driver, std::uint64_t id) {
  auto bound = driver.bindDevice(id);
  if (!bound) return std::nullopt;
  return ControllerLink(std::move(*bound));
}

std::optional<std::string> readControllerVersion(const ControllerLink& link) {
  std::array<std::uint8_t, kVersionLength> reply{};
  const auto outcome = link.controlIn({kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0}, reply);
  // A failed transfer or one under two bytes yields nothing; the rest of the nine-byte buffer
  // stays zeroed.
  if (!outcome.ok || outcome.transferred < kVersionBytesNeeded) return std::nullopt;
  return versionText(reply);
}

HeldVersionRead readVersionHoldingDock(const ControllerLink& link) {
  const auto lock = DockLock::tryAcquire(link.device().node);
  // The dock is not read when another holder or a refused node keeps the lock from being taken.
  if (!lock.taken()) return {std::nullopt, lock.holder, lock.refusal};
  return {readControllerVersion(link), std::nullopt, {}};
}

std::string versionText(std::span<const std::uint8_t> reply) {
  char text[5] = {};
  // Byte 1 goes first: a reply starting 0x34, 0x12 gives "1234"; five chars leave room for four
  // digits and the terminator.
  std::snprintf(text, sizeof text, "%02X%02X", unsigned{reply[1]}, unsigned{reply[0]});
  return text;
}

bool secureUpdateInRun(const ControllerLink& link, std::span<const std::uint8_t> image,
                       const ProgressCallback& progress, RunControl* control) {
  // Without a caller's control a local one is used, so the link always has one.
  RunControl own;
  RunControl& run = control != nullptr ? *control : own;
  ControllerLink runLink = link;
  runLink.setRunControl(&run);
  bool updated = false;
  if (run.stopRequested()) {
    run.fail(FailureCode::interrupted);
  } else {
    updated = secure_update_binary(runLink, image, progress, "pss");
  }
  if (!updated && run.failure().code == FailureCode::interrupted) {
    sfwepLogBoth(link, run.taskSent() ? kLogUpdateInterrupted : kLogStoppedBeforeFlashing);
  }
  return updated;
}

}  // namespace korvane
