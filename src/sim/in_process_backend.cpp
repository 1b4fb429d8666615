/*
 * Runs virtual docks on a bus kept inside the process. plug builds a ControllerModel, attaches it
 * and wires its leave and comeBack requests back into the bus. Every attachment, removal and
 * delayed come-back goes into one queue sorted by due time. run() takes events from that queue in
 * order: it handles come-backs under the lock and reports arrivals and removals to the watchers
 * registered with watch(). Handles given to watchers reach the model directly, and fail once their
 * attachment's shared live flag is cleared.
 */
#include "sim/in_process_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace korvane::sim {

// One attachment of a dock: what the monitor opens and what a removal invalidates.
struct InProcessBackend::Attachment {
  // A fresh number for each attachment, so a dock that comes back after a reboot appears under a
  // new id.
  std::uint64_t id = 0;
  unsigned port = 0;  // the dock's place on the bus: the same for each of its attachments
  std::shared_ptr<ControllerModel> model;
  DeviceNode node;
  // Shared with every handle and raw device made from this attachment, so clearing it on detach
  // makes all of them report the device gone.
  std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
};

namespace {

// An opened attachment: transfers reach the model while the attachment is on the bus.
class InProcessHandle : public UsbDeviceHandle {
 public:
  InProcessHandle(std::shared_ptr<ControllerModel> model, std::shared_ptr<std::atomic<bool>> live,
                  std::shared_ptr<const std::atomic<std::int64_t>> timeoutMs)
      : model_(std::move(model)), live_(std::move(live)), timeoutMs_(std::move(timeoutMs)) {}

  // Maps the model's status to the handle's outcome. A cleared live flag answers gone without
  // reaching the model.
  TransferOutcome controlTransfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) override {
    if (!live_->load()) return {false, 0, TransferFailure::gone};
    const auto reply = model_->transfer(setup, buffer);
    switch (reply.status) {
      case TransferStatus::Ok: return {true, reply.length, TransferFailure::none};
      case TransferStatus::NoDevice: return {false, 0, TransferFailure::gone};
      case TransferStatus::Stall: return {false, 0, TransferFailure::other};
      // A timeout falls through to a real wait of the backend's current transfer timeout before it
      // fails.
      case TransferStatus::Timeout: break;
    }
    // Nothing completes the transfer: the host gives up on it after its time bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs_->load()));
    return {false, 0, TransferFailure::timedOut};
  }

 private:
  std::shared_ptr<ControllerModel> model_;
  std::shared_ptr<std::atomic<bool>> live_;
  // Shared with the backend, so setTransferTimeout also changes handles that are already open.
  std::shared_ptr<const std::atomic<std::int64_t>> timeoutMs_;
};

// The folder of the bus's device nodes: private to this user, removed with the bus. Named
// after the virtual dock, so that it is never taken for a file of the programs under test.
std::filesystem::path makeNodeFolder() {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "korvane-sim-nodes-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place. On failure the path stays empty, and makeNode then makes
  // no nodes.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A regular file that stands for one attachment's device node, as umockdev's testbed has.
DeviceNode makeNode(const std::filesystem::path& folder, std::uint64_t id) {
  // An empty folder gives an empty DeviceNode instead of a file.
  if (folder.empty()) return {};
  const auto path = folder / std::to_string(id);
  // O_EXCL fails if a file of this id already exists, and the node is then left empty.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  ::close(fd);
  return {path.string(), true};
}

class InProcessRawDevice : public RawUsbDevice {
 public:
  InProcessRawDevice(std::uint64_t id, unsigned port, std::shared_ptr<ControllerModel> model,
                     std::shared_ptr<std::atomic<bool>> live, DeviceNode node,
                     std::shared_ptr<const std::atomic<std::int64_t>> timeoutMs)
      : id_(id),
        port_(port),
        model_(std::move(model)),
        live_(std::move(live)),
        node_(std::move(node)),
        timeoutMs_(std::move(timeoutMs)) {}

  std::optional<std::uint64_t> registryEntryID() override { return id_; }
  std::optional<std::string> name() override { return model_->options().name; }
  // Every open returns a new handle on the same model and live flag.
  OpenResult open() override { return {std::make_shared<InProcessHandle>(model_, live_, timeoutMs_), 0, false}; }
  std::optional<std::uint16_t> vendorId() override { return model_->options().vendorId; }
  std::optional<std::uint16_t> productId() override { return model_->options().productId; }
  // A place on the bus, as a port is: the dock keeps it when it comes back after a reboot.
  std::string location() override { return "virtual-" + std::to_string(::getpid()) + "-" + std::to_string(port_); }
  DeviceNode node() override { return node_; }

 private:
  std::uint64_t id_;
  unsigned port_;
  std::shared_ptr<ControllerModel> model_;
  std::shared_ptr<std::atomic<bool>> live_;
  DeviceNode node_;
  std::shared_ptr<const std::atomic<std::int64_t>> timeoutMs_;
};

// A watcher sees only docks whose vendor and product ids both equal its filter's.
bool matches(const USBMonitorData& filter, const ControllerModel& model) {
  return filter.vendorId == model.options().vendorId && filter.productId == model.options().productId;
}

}  // namespace

InProcessBackend::~InProcessBackend() {
  // The docks may outlive the bus: they must not call back into it.
  std::lock_guard lock(mutex_);
  // Clears each attached model's bus events. A model that outlives the backend then asks nothing
  // of it.
  for (auto& attachment : attached_) attachment->model->setBusEvents({});
  std::error_code ignored;
  if (!nodeFolder_.empty()) std::filesystem::remove_all(nodeFolder_, ignored);
}

std::shared_ptr<ControllerModel> InProcessBackend::plug(DockOptions options) {
  auto model = std::make_shared<ControllerModel>(std::move(options));
  // The callbacks hold weak pointers, so a model does not keep the bus alive and the bus's
  // callbacks do not keep the model alive. leave detaches without marking the dock unplugged, so
  // its come-back still happens.
  std::weak_ptr<InProcessBackend> self = weak_from_this();
  std::weak_ptr<ControllerModel> weakModel = model;
  model->setBusEvents(BusEvents{[self, weakModel] {
                                  if (auto bus = self.lock(); bus && weakModel.lock())
                                    bus->detach(weakModel.lock(), false);
                                },
                                [self, weakModel](std::chrono::milliseconds delay) {
                                  if (auto bus = self.lock(); bus && weakModel.lock())
                                    bus->scheduleComeBack(weakModel.lock(), delay);
                                }});
  // The model's callbacks are set before it is attached, so a transfer on the new attachment
  // already has them.
  std::lock_guard lock(mutex_);
  attachLocked(model);
  return model;
}

void InProcessBackend::setTransferTimeout(std::chrono::milliseconds timeout) {
  // An atomic store, with no lock, seen by every handle's next timed-out wait.
  transferTimeoutMs_->store(timeout.count());
}

// Unlike leave, it marks the model unplugged, so a come-back already queued for it is dropped.
void InProcessBackend::unplug(const std::shared_ptr<ControllerModel>& model) { detach(model, true); }

std::optional<std::uint64_t> InProcessBackend::deviceId(const std::shared_ptr<ControllerModel>& model) const {
  std::lock_guard lock(mutex_);
  for (const auto& attachment : attached_) {
    // Only a model on the bus now has an id; a rebooting or unplugged one gives no value.
    if (attachment->model == model) return attachment->id;
  }
  return std::nullopt;
}

std::uint64_t InProcessBackend::attachLocked(const std::shared_ptr<ControllerModel>& model) {
  auto attachment = std::make_shared<Attachment>();
  attachment->id = nextId_++;
  attachment->model = model;
  // try_emplace keeps the port of a model seen before. The first model gets port 1, the second
  // port 2, and the first keeps port 1 when it comes back.
  attachment->port = ports_.try_emplace(model.get(), static_cast<unsigned>(ports_.size() + 1)).first->second;
  // The folder is made on first attach, not in the constructor.
  if (nodeFolder_.empty()) nodeFolder_ = makeNodeFolder();
  attachment->node = makeNode(nodeFolder_, attachment->id);
  attached_.push_back(attachment);
  // The arrival is queued, not reported: run() delivers it to watchers outside the lock.
  enqueueLocked({Event::Kind::Arrival, std::chrono::steady_clock::now(), attachment->id, nullptr});
  return attachment->id;
}

void InProcessBackend::detach(const std::shared_ptr<ControllerModel>& model, bool forGood) {
  std::lock_guard lock(mutex_);
  // Recorded even when the model is not attached, so unplugging it during a reboot still stops its
  // come-back.
  if (forGood) unplugged_.insert(model.get());
  const auto found = std::find_if(attached_.begin(), attached_.end(), [&](const auto& a) { return a->model == model; });
  if (found == attached_.end()) return;
  (*found)->live->store(false);
  std::error_code ignored;
  if (!(*found)->node.path.empty()) std::filesystem::remove((*found)->node.path, ignored);
  enqueueLocked({Event::Kind::Removal, std::chrono::steady_clock::now(), (*found)->id, nullptr});
  // Removed at once, so an Arrival still queued for this id finds no attachment in deliver and is
  // not reported.
  attached_.erase(found);
}

void InProcessBackend::scheduleComeBack(const std::shared_ptr<ControllerModel>& model,
                                        std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // Holds the model itself instead of an id, since the model gets a new id when it attaches again.
  enqueueLocked({Event::Kind::ComeBack, std::chrono::steady_clock::now() + delay, 0, model});
}

void InProcessBackend::enqueueLocked(Event event) {
  // upper_bound puts the event after all others with the same due time, so events due together run
  // in the order they were queued.
  const auto later =
      std::upper_bound(events_.begin(), events_.end(), event.due, [](auto due, const Event& e) { return due < e.due; });
  events_.insert(later, std::move(event));
  wake_.notify_all();
}

void InProcessBackend::watch(const USBMonitorData& filter, Added added, Removed removed) {
  // Attachments already on the bus are reported here. Their ids go into `reported`, so a queued
  // arrival for the same id is not reported a second time.
  auto watcher = std::make_shared<Watcher>(Watcher{filter, std::move(added), std::move(removed), {}});
  std::vector<std::shared_ptr<Attachment>> present;
  {
    std::lock_guard lock(mutex_);
    watchers_.push_back(watcher);
    for (const auto& attachment : attached_) {
      if (matches(filter, *attachment->model)) {
        watcher->reported.insert(attachment->id);
        present.push_back(attachment);
      }
    }
  }
  // Reported after the lock is released, since a watcher's callback may call back into the bus.
  for (const auto& attachment : present) {
    InProcessRawDevice device(attachment->id, attachment->port, attachment->model, attachment->live, attachment->node,
                              transferTimeoutMs_);
    watcher->added(device);
  }
}

void InProcessBackend::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (events_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // Waits for the earliest event or for a newly queued one, then checks the queue again from the
    // start.
    if (events_.front().due > std::chrono::steady_clock::now()) {
      // A copy: an event queued while this waits may move the queue's elements.
      const auto due = events_.front().due;
      wake_.wait_until(lock, due);
      continue;
    }
    Event event = std::move(events_.front());
    events_.pop_front();
    // A come-back is handled under the lock and delivers nothing itself: attachLocked queues the
    // arrival that watchers later hear of.
    if (event.kind == Event::Kind::ComeBack) {
      if (!unplugged_.contains(event.model.get())) attachLocked(event.model);
      continue;
    }
    // Released while watchers are told, so that they can call into the bus.
    lock.unlock();
    deliver(event);
    lock.lock();
  }
}

void InProcessBackend::deliver(const Event& event) {
  // Decided under the lock, reported outside it: a report may call back into the bus.
  std::vector<std::shared_ptr<Watcher>> told;
  std::shared_ptr<Attachment> attachment;
  {
    std::lock_guard lock(mutex_);
    // A null attachment means the dock has since left, so an Arrival tells no one.
    for (const auto& a : attached_) {
      if (a->id == event.id) attachment = a;
    }
    for (const auto& watcher : watchers_) {
      if (event.kind == Event::Kind::Removal) {
        // A removal reaches only the watchers that were told of this id's arrival.
        if (watcher->reported.erase(event.id) > 0) told.push_back(watcher);
      } else if (attachment && matches(watcher->filter, *attachment->model) &&
                 watcher->reported.insert(event.id).second) {
        told.push_back(watcher);
      }
    }
  }
  // The attachment pointer keeps the model alive for these reports even if it is detached
  // meanwhile.
  for (const auto& watcher : told) {
    if (event.kind == Event::Kind::Removal) {
      watcher->removed(event.id);
    } else {
      InProcessRawDevice device(attachment->id, attachment->port, attachment->model, attachment->live, attachment->node,
                                transferTimeoutMs_);
      watcher->added(device);
    }
  }
}

void InProcessBackend::stop() {
  std::lock_guard lock(mutex_);
  // run() sees the flag once woken and returns; events still queued are left undelivered.
  stopped_ = true;
  wake_.notify_all();
}

}  // namespace korvane::sim
