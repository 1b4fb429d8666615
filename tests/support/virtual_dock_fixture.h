// A test with one virtual dock on the in-process bus and a Driver on it in global_driver.
//
//   class MyTest : public VirtualDockTest {
//     sim::DockOptions dockOptions() override {           // optional: change the dock
//       auto options = VirtualDockTest::dockOptions();
//       options.failures.push_back({sim::Task::SFWd, 4, 3});
//       return options;
//     }
//   };
//   TEST_F(MyTest, Something) {
//     // global_driver is set and the dock is found; dock->transfers() shows what was sent,
//     // consoleLines() / systemLogLines() what was printed, sleeps() the pauses asked for.
//   }
//
// Link the test with korvane_sim and korvane_protocol. SetUp points HOME at a fresh
// temporary folder with XDG_CONFIG_HOME unset (TemporaryHome: the logs land there, see home()),
// records the console and the system log, replaces the protocol's sleeper with a no-op
// recorder, plugs the dock (reboot delay 0, so it is back on the bus at once after DSRT)
// and waits up to 2 s until the driver has a current device (the test usb_find() makes,
// without its console lines). The console record starts empty when the test body runs.
// signed_image.h beside this file makes signed BIN images for the dock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/console.h"
#include "protocol/timing.h"
#include "sim/in_process_backend.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"
#include "usb/driver.h"
#include "usb/ids.h"

namespace korvane::testing {

class VirtualDockTest : public ::testing::Test {
 protected:
  virtual sim::DockOptions dockOptions() {
    sim::DockOptions options;
    options.rebootDelay = std::chrono::milliseconds(0);
    return options;
  }

  void SetUp() override {
    home_.emplace();
    setConsoleSink([record = record_](ConsoleChannel channel, std::string_view line) {
      std::lock_guard lock(record->mutex);
      (channel == ConsoleChannel::Console ? record->console : record->systemLog).emplace_back(line);
    });
    setSleeperForTesting([record = record_](double seconds) {
      std::lock_guard lock(record->mutex);
      record->sleeps.push_back(seconds);
    });
    backend = std::make_shared<sim::InProcessBackend>();
    dock = backend->plug(dockOptions());
    driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, backend);
    global_driver.store(driver);
    ASSERT_TRUE(waitUntil([this] { return driver->deviceInfo().has_value(); })) << "the virtual dock was not found";
    clearRecords();
  }

  void TearDown() override {
    global_driver.store(nullptr);
    if (driver) driver->shutdown();
    driver.reset();
    setConsoleSink({});
    setSleeperForTesting({});
    home_.reset();
  }

  std::vector<std::string> consoleLines() const { return snapshot(&Record::console); }
  std::vector<std::string> systemLogLines() const { return snapshot(&Record::systemLog); }
  std::vector<double> sleeps() const {
    std::lock_guard lock(record_->mutex);
    return record_->sleeps;
  }
  void clearRecords() {
    std::lock_guard lock(record_->mutex);
    record_->console.clear();
    record_->systemLog.clear();
    record_->sleeps.clear();
  }
  const std::filesystem::path& home() const { return home_->path(); }

  std::shared_ptr<sim::InProcessBackend> backend;
  std::shared_ptr<sim::ControllerModel> dock;
  std::shared_ptr<Driver> driver;

 private:
  struct Record {
    std::mutex mutex;
    std::vector<std::string> console;
    std::vector<std::string> systemLog;
    std::vector<double> sleeps;
  };

  std::vector<std::string> snapshot(std::vector<std::string> Record::*lines) const {
    std::lock_guard lock(record_->mutex);
    return (*record_).*lines;
  }

  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  std::optional<TemporaryHome> home_;  // the logs land in its Downloads and Documents
};

}  // namespace korvane::testing
