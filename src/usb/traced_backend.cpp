// The decorators that put a backend's devices on the trace: the backend reports arrivals and
// removals, each arriving device's open() gives a handle whose transfers are written too.
#include <map>

#include "usb/transfer_trace.h"

namespace korvane {
namespace {

// The dock's name in the trace: its bus location, or "?" when the stack does not know it.
std::string dockName(RawUsbDevice& device) {
  // A device without a location gives "?", so every trace line still has a dock.
  const std::string location = device.location();
  return location.empty() ? std::string("?") : location;
}

// Wraps an opened handle so that each control transfer is also written to the trace under this
// dock's name.
class TracedHandle : public UsbDeviceHandle {
 public:
  TracedHandle(std::shared_ptr<UsbDeviceHandle> inner, std::shared_ptr<TransferTrace> trace, std::string dock)
      : inner_(std::move(inner)), trace_(std::move(trace)), dock_(std::move(dock)) {}

  TransferOutcome controlTransfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) override {
    // Taken before the inner call, so the traced duration covers the whole transfer. The outcome
    // goes back to the caller unchanged after the line is written.
    const auto began = TransferTrace::Clock::now();
    const auto outcome = inner_->controlTransfer(setup, buffer);
    trace_->transfer(dock_, setup, buffer, outcome, began);
    return outcome;
  }

 private:
  std::shared_ptr<UsbDeviceHandle> inner_;
  std::shared_ptr<TransferTrace> trace_;
  std::string dock_;
};

// Holds only a reference to the backend's device. It is built on the stack for the length of one
// `added` call, so `added` must not keep it.
class TracedDevice : public RawUsbDevice {
 public:
  TracedDevice(RawUsbDevice& inner, std::shared_ptr<TransferTrace> trace) : inner_(inner), trace_(std::move(trace)) {}

  std::optional<std::uint64_t> registryEntryID() override { return inner_.registryEntryID(); }
  std::optional<std::string> name() override { return inner_.name(); }
  std::optional<std::uint16_t> vendorId() override { return inner_.vendorId(); }
  std::optional<std::uint16_t> productId() override { return inner_.productId(); }
  std::string location() override { return inner_.location(); }
  std::string serial() override { return inner_.serial(); }
  DeviceNode node() override { return inner_.node(); }
  std::vector<std::uint8_t> deviceDescriptor() override { return inner_.deviceDescriptor(); }
  OpenResult open() override {
    OpenResult opened = inner_.open();
    // Only a successful open is wrapped. A failed result passes through with its error code and
    // permission flag intact.
    if (opened.handle) opened.handle = std::make_shared<TracedHandle>(opened.handle, trace_, dockName(inner_));
    return opened;
  }

 private:
  RawUsbDevice& inner_;
  std::shared_ptr<TransferTrace> trace_;
};

// Stands between the inner backend and the caller's callbacks. It writes arrivals and removals,
// and wraps each arriving device so that the handles it opens are traced.
class TracedBackend : public UsbBackend {
 public:
  TracedBackend(std::shared_ptr<UsbBackend> inner, std::shared_ptr<TransferTrace> trace)
      : trace_(std::move(trace)), inner_(std::move(inner)) {}

  void watch(const USBMonitorData& filter, Added added, Removed removed) override {
    inner_->watch(
        filter,
        [this, added = std::move(added)](RawUsbDevice& device) {
          const std::string dock = dockName(device);
          // Only devices with an ID are remembered, so a removal can name its dock. A device
          // without one is still traced on arrival but never on removal.
          if (const auto id = device.registryEntryID()) remember(*id, dock);
          trace_->arrival(dock, device);
          TracedDevice traced(device, trace_);
          added(traced);
        },
        [this, removed = std::move(removed)](std::optional<std::uint64_t> id) {
          // An absent or unknown ID writes no removal line, but the removal is still forwarded to
          // the caller.
          if (const auto dock = forget(id)) trace_->removal(*dock);
          removed(id);
        });
  }
  void run() override { inner_->run(); }
  void stop() override { inner_->stop(); }

 private:
  void remember(std::uint64_t id, const std::string& dock) {
    const std::lock_guard lock(mutex_);
    docks_[id] = dock;
  }
  std::optional<std::string> forget(std::optional<std::uint64_t> id) {
    const std::lock_guard lock(mutex_);
    // With no ID, the lookup behaves as if the dock was never remembered.
    const auto found = id ? docks_.find(*id) : docks_.end();
    if (found == docks_.end()) return std::nullopt;
    std::string dock = found->second;
    docks_.erase(found);
    return dock;
  }

  std::shared_ptr<TransferTrace> trace_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::string> docks_;  // the docks reported, by ID
  // Last, so it goes first: its thread calls back into the members above until it stops.
  std::shared_ptr<UsbBackend> inner_;
};

}  // namespace

std::shared_ptr<UsbBackend> tracedBackend(std::shared_ptr<UsbBackend> inner, std::shared_ptr<TransferTrace> trace) {
  return std::make_shared<TracedBackend>(std::move(inner), std::move(trace));
}

}  // namespace korvane
