// A test with an emulated USB bus (umockdev) and a Driver on the real libusb backend.
// Docks are plugged with plugRegisterFile() (a small register device) or plugModel() (the
// controller model); startDriver() creates the driver, on its own notification centre.
// Teardown closes every handle and exits libusb before the bus goes, as libusb needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/console.h"
#include "sim/controller_model.h"
#include "sim/umockdev/emulated_bus.h"
#include "sim/umockdev/register_file.h"
#include "support/wait_until.h"
#include "usb/driver.h"
#include "usb/ids.h"
#include "usb/libusb_backend.h"

namespace korvane::testing {

// The emulated bus announces devices through umockdev's thread and libusb's hotplug: waits
// on it are given longer than waits in process.
inline constexpr std::chrono::milliseconds kBusWait{5000};

class EmulatedBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setConsoleSink([record = record_](ConsoleChannel channel, std::string_view line) {
      std::lock_guard lock(record->mutex);
      if (channel == ConsoleChannel::Console) record->lines.emplace_back(line);
    });
    bus = std::make_unique<sim::EmulatedBus>();
  }

  void TearDown() override {
    if (driver) driver->shutdown();
    driver.reset();
    backend.reset();  // libusb_exit once the last handle has gone
    bus.reset();
    setConsoleSink({});
  }

  sim::EmulatedDock& plugRegisterFile(std::shared_ptr<sim::RegisterFile> device, sim::EmulatedDockConfig config = {}) {
    return bus->addDock(
        [device](const ControlSetup& setup, std::span<std::uint8_t> data) { return device->transfer(setup, data); },
        std::move(config));
  }

  sim::EmulatedDock& plugModel(std::shared_ptr<sim::ControllerModel> model) { return bus->addDock(std::move(model)); }

  void startDriver(std::chrono::milliseconds transferTimeout = kControlTransferTimeout) {
    backend = std::make_shared<LibusbBackend>(transferTimeout);
    driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, backend, center);
  }

  bool hasDevice() { return driver->deviceInfo().has_value(); }
  std::uint64_t currentID() {
    const auto info = driver->deviceInfo();
    return info ? info->id : 0;
  }

  std::vector<std::string> consoleLines() const {
    std::lock_guard lock(record_->mutex);
    return record_->lines;
  }

  std::unique_ptr<sim::EmulatedBus> bus;
  NotificationCenter center;
  std::shared_ptr<LibusbBackend> backend;
  std::shared_ptr<Driver> driver;

 private:
  struct Record {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace korvane::testing
