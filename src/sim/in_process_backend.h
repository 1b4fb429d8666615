// The virtual dock on the in-process bus: a UsbBackend whose devices are ControllerModels.
// plug() attaches a dock, unplug() removes it; a dock that reboots (DSRT) leaves the bus
// and comes back after its reboot delay under a new device ID, like a real controller
// re-enumerating. Devices attached before watch() are reported by watch() on the calling
// thread; later arrivals and removals are reported on the thread that runs run(). Each
// attachment has a device node of its own, a regular file in a private folder of the bus.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "sim/controller_model.h"
#include "usb/usb_backend.h"

namespace korvane::sim {

class InProcessBackend : public UsbBackend, public std::enable_shared_from_this<InProcessBackend> {
 public:
  InProcessBackend() = default;
  ~InProcessBackend() override;
  InProcessBackend(const InProcessBackend&) = delete;
  InProcessBackend& operator=(const InProcessBackend&) = delete;

  // Attaches a new dock now.
  std::shared_ptr<ControllerModel> plug(DockOptions options = {});
  // Takes the dock off the bus for good (also cancels a pending come-back).
  void unplug(const std::shared_ptr<ControllerModel>& model);
  // How long the host waits for a transfer the dock never completes (the libusb backend's
  // bound by default; tests shorten it).
  void setTransferTimeout(std::chrono::milliseconds timeout);
  // The device ID of the dock's current attachment; none while it is off the bus.
  std::optional<std::uint64_t> deviceId(const std::shared_ptr<ControllerModel>& model) const;

  void watch(const USBMonitorData& filter, Added added, Removed removed) override;
  void run() override;
  void stop() override;

 private:
  struct Attachment;
  struct Watcher {
    USBMonitorData filter;
    Added added;
    Removed removed;
    std::set<std::uint64_t> reported;
  };
  struct Event {
    enum class Kind { Arrival, Removal, ComeBack } kind;
    std::chrono::steady_clock::time_point due;
    std::uint64_t id = 0;
    std::shared_ptr<ControllerModel> model;  // ComeBack only
  };

  std::uint64_t attachLocked(const std::shared_ptr<ControllerModel>& model);
  void detach(const std::shared_ptr<ControllerModel>& model, bool forGood);
  void scheduleComeBack(const std::shared_ptr<ControllerModel>& model, std::chrono::milliseconds delay);
  void deliver(const Event& event);
  void enqueueLocked(Event event);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Attachment>> attached_;
  std::set<const ControllerModel*> unplugged_;
  std::map<const ControllerModel*, unsigned> ports_;  // each dock's place, kept across its attachments
  std::vector<std::shared_ptr<Watcher>> watchers_;
  std::deque<Event> events_;
  std::uint64_t nextId_ = 0x4B56'0000'0001;
  std::filesystem::path nodeFolder_;  // the attachments' device nodes
  bool stopped_ = false;
  std::shared_ptr<std::atomic<std::int64_t>> transferTimeoutMs_ = std::make_shared<std::atomic<std::int64_t>>(5000);
};

}  // namespace korvane::sim
