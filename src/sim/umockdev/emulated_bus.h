// An emulated USB bus under umockdev: the testbed, a root hub, and virtual docks at its
// ports whose control transfers reach a responder (a ControllerModel or a test device).
// libusb in this process, or in a child that inherits UMOCKDEV_DIR and the umockdev preload,
// sees the docks arrive and leave through hotplug.
//
// The process must run with LD_PRELOAD=libumockdev-preload.so.0 (umockdev-wrapper sets it).
// Create the bus before libusb_init, and close every libusb handle and exit the libusb
// context before the bus goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/controller_model.h"
#include "sim/umockdev/emulated_dock.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace korvane::sim {

class EmulatedBus {
 public:
  // Throws std::runtime_error when umockdev's preload is missing or the testbed fails.
  EmulatedBus();
  ~EmulatedBus();
  EmulatedBus(const EmulatedBus&) = delete;
  EmulatedBus& operator=(const EmulatedBus&) = delete;

  // Whether this process runs under umockdev's preload library.
  static bool preloaded();

  // Plugs a new dock at the next free port.
  EmulatedDock& addDock(Responder responder, EmulatedDockConfig config = {});
  // A dock answered by a controller model: the model's identity, name and latency, and its
  // bus events (leave, come back as a new attachment) carried out on this bus.
  EmulatedDock& addDock(const std::shared_ptr<ControllerModel>& model);

  std::vector<EmulatedDock*> docks() const;
  // No bus event (a dock leaving or coming back after its reboot) is carried out from now on:
  // called once the program under test has ended, whose event sockets are gone.
  void stopEvents();
  // The testbed's root, as UMOCKDEV_DIR for a child process.
  std::string rootDir() const;

  // For EmulatedDock: the testbed (use under lockTestbed()), device numbers, timed events.
  std::unique_lock<std::mutex> lockTestbed() { return std::unique_lock(testbedMutex_); }
  UMockdevTestbed* testbed() const { return testbed_; }
  // The next free device number for `node` (under lockTestbed()); an old, removed
  // attachment that held the number is detached first.
  std::uint8_t takeDeviceAddress(UsbdevfsNode& node);
  void schedule(std::chrono::milliseconds delay, std::function<void()> action);

 private:
  struct Timed {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order;
    std::function<void()> action;
  };
  void runScheduler();

  UMockdevTestbed* testbed_ = nullptr;
  std::mutex testbedMutex_;
  std::uint8_t nextAddress_ = 2;  // 1 is the root hub
  std::map<std::uint8_t, UsbdevfsNode*> nodeAt_;

  mutable std::mutex docksMutex_;
  std::vector<std::unique_ptr<EmulatedDock>> docks_;
  std::vector<std::shared_ptr<ControllerModel>> models_;

  std::mutex scheduleMutex_;
  std::condition_variable scheduleWake_;
  std::vector<Timed> timed_;
  std::uint64_t scheduled_ = 0;
  bool stopping_ = false;
  std::thread scheduler_;
};

}  // namespace korvane::sim
