/*
 * Watches USB devices through libusb and opens them for control transfers. A LibusbBackend holds
 * one shared context and a Watch per filter. Arrivals and removals come from hotplug callbacks,
 * which only queue an event for run() or watch() to deliver outside libusb. Where hotplug is
 * missing, they come instead from comparing the device list with each watch's known devices every
 * 500 ms. run() must turn on a thread for later events to reach the watchers, and stop() ends it.
 * Each arrival reaches its watcher as a LibusbRawDevice that reads names from sysfs before
 * opening, and opens into a LibusbDeviceHandle, preferably on a context of its own.
 */
#include "usb/libusb_backend.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>

#include "log/console.h"
#include "usb/ids.h"

namespace korvane {

// Owns one libusb context and exits it when the last shared owner goes; handles and raw devices
// hold a shared_ptr to it. The private constructor leaves create() as the only way to build one.
class LibusbContext {
 public:
  // Empty when libusb cannot start (for example, no USB stack in a container); `quiet` leaves
  // that unlogged, for a caller that has a way on without it.
  static std::shared_ptr<LibusbContext> create(bool quiet = false) {
    libusb_context* ctx = nullptr;
    const int error = libusb_init(&ctx);
    if (error != LIBUSB_SUCCESS) {
      if (!quiet)
        systemLog("libusb could not start (error: " + std::to_string(error) + "); no USB devices can be seen");
      return nullptr;
    }
    return std::shared_ptr<LibusbContext>(new LibusbContext(ctx));
  }
  ~LibusbContext() { libusb_exit(ctx_); }
  LibusbContext(const LibusbContext&) = delete;
  LibusbContext& operator=(const LibusbContext&) = delete;

  libusb_context* get() const { return ctx_; }

 private:
  explicit LibusbContext(libusb_context* ctx) : ctx_(ctx) {}
  libusb_context* ctx_;
};

namespace {

// run() wakes at least this often to see stopping_ and deliver queued events; polling without
// hotplug runs every kPollInterval.
constexpr int kEventLoopSliceMs = 200;
constexpr auto kPollInterval = std::chrono::milliseconds(500);
constexpr std::size_t kMaxPorts = 7;  // the deepest tree USB allows
// Names and serials are cut to this many characters; the string-descriptor buffer adds one for the
// terminator.
constexpr std::size_t kMaxNameLength = 127;

struct PortPath {
  std::array<std::uint8_t, kMaxPorts> ports{};
  std::size_t count = 0;
  std::span<const std::uint8_t> span() const { return {ports.data(), count}; }
};

PortPath portPathOf(libusb_device* device) {
  PortPath path;
  // A negative result, an error, gives an empty path, the same as a root hub.
  const int count = libusb_get_port_numbers(device, path.ports.data(), static_cast<int>(path.ports.size()));
  path.count = count > 0 ? static_cast<std::size_t>(count) : 0;
  return path;
}

std::uint64_t idOf(libusb_device* device) {
  return usbAttachmentID(libusb_get_bus_number(device), portPathOf(device).span(), libusb_get_device_address(device));
}

std::string locationOf(libusb_device* device) {
  return usbLocation(libusb_get_bus_number(device), portPathOf(device).span());
}

// The kernel's name for the device in /sys/bus/usb/devices: "1-2.3", or "usb1" for a root hub.
std::string sysfsNameOf(libusb_device* device) {
  const auto path = portPathOf(device);
  const auto bus = libusb_get_bus_number(device);
  // Example: bus 3 with no ports gives "usb3"; bus 3, port 1 gives "3-1".
  if (path.count == 0) return "usb" + std::to_string(bus);
  return usbLocation(bus, path.span());
}

// One of the device's string attributes in sysfs ("product", "serial"), read without opening it.
std::optional<std::string> sysfsAttribute(libusb_device* device, const char* attribute) {
  std::ifstream file("/sys/bus/usb/devices/" + sysfsNameOf(device) + "/" + attribute);
  std::string line;
  // Only the first line is read; a missing file or an empty first line gives nothing.
  if (!file || !std::getline(file, line) || line.empty()) return std::nullopt;
  if (line.size() > kMaxNameLength) line.resize(kMaxNameLength);
  return line;
}

std::optional<std::string> sysfsProduct(libusb_device* device) { return sysfsAttribute(device, "product"); }

std::optional<libusb_device_descriptor> descriptorOf(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return std::nullopt;
  return descriptor;
}

// The device with attachment ID `id` in `context`'s list, referenced; null when it is not there.
libusb_device* findAttachment(libusb_context* context, std::uint64_t id) {
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(context, &list);
  if (count < 0) return nullptr;
  libusb_device* found = nullptr;
  for (ssize_t i = 0; i < count && found == nullptr; ++i) {
    // The extra reference keeps the device alive after the list is freed along with its own
    // references; the caller must unref it. The loop stops at the first match.
    if (idOf(list[i]) == id) found = libusb_ref_device(list[i]);
  }
  libusb_free_device_list(list, 1);
  return found;
}

// usbfs's node: /dev/bus/usb/BBB/DDD. Under umockdev the same path opens a regular file of
// its testbed, which the preload redirects to.
DeviceNode nodeOf(libusb_device* device) {
  char path[32] = {};
  // Example: bus 1, address 5 gives /dev/bus/usb/001/005; values up to 255 fit the 32-byte buffer.
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(libusb_get_bus_number(device)),
                static_cast<unsigned>(libusb_get_device_address(device)));
  const char* testbed = std::getenv("UMOCKDEV_DIR");
  // The flag is true only when UMOCKDEV_DIR is set and not empty.
  return {path, testbed != nullptr && *testbed != '\0'};
}

bool matches(libusb_device* device, const USBMonitorData& filter) {
  const auto descriptor = descriptorOf(device);
  // A device whose descriptor cannot be read never matches.
  return descriptor && descriptor->idVendor == filter.vendorId && descriptor->idProduct == filter.productId;
}

// An opened device; closed when the last copy of its records goes.
class LibusbDeviceHandle : public UsbDeviceHandle {
 public:
  LibusbDeviceHandle(std::shared_ptr<LibusbContext> context, libusb_device_handle* handle,
                     std::chrono::milliseconds timeout)
      : context_(std::move(context)), handle_(handle), timeout_(timeout) {}
  ~LibusbDeviceHandle() override { libusb_close(handle_); }
  LibusbDeviceHandle(const LibusbDeviceHandle&) = delete;
  LibusbDeviceHandle& operator=(const LibusbDeviceHandle&) = delete;

  TransferOutcome controlTransfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) override {
    // wLength is 16 bits, so a larger buffer fails with failure other before anything is sent.
    if (buffer.size() > std::numeric_limits<std::uint16_t>::max()) return {};
    const int result =
        libusb_control_transfer(handle_, setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex, buffer.data(),
                                static_cast<std::uint16_t>(buffer.size()), static_cast<unsigned>(timeout_.count()));
    if (result == LIBUSB_ERROR_NO_DEVICE) return {false, 0, TransferFailure::gone};
    if (result == LIBUSB_ERROR_TIMEOUT) return {false, 0, TransferFailure::timedOut};
    // Any other negative libusb code maps to the default: not ok, failure other.
    if (result < 0) return {};
    // A non-negative result is the byte count moved, which may be less than the buffer size.
    return {true, static_cast<std::size_t>(result), TransferFailure::none};
  }

  libusb_device_handle* raw() const { return handle_; }

 private:
  std::shared_ptr<LibusbContext> context_;  // outlives the handle
  libusb_device_handle* handle_;
  std::chrono::milliseconds timeout_;
};

// A device that has just arrived. Opened at most once; name() may open it to read the
// product string when sysfs does not have it.
class LibusbRawDevice : public RawUsbDevice {
 public:
  LibusbRawDevice(std::shared_ptr<LibusbContext> context, libusb_device* device, std::chrono::milliseconds timeout)
      : context_(std::move(context)), device_(device), timeout_(timeout) {}

  std::optional<std::uint64_t> registryEntryID() override { return idOf(device_); }

  std::optional<std::string> name() override {
    // sysfs is tried first so that reading the name does not open the device.
    if (auto product = sysfsProduct(device_)) return product;
    const auto descriptor = descriptorOf(device_);
    return descriptor ? stringDescriptor(descriptor->iProduct) : std::nullopt;
  }

  std::string serial() override {
    if (auto serial = sysfsAttribute(device_, "serial")) return *serial;
    const auto descriptor = descriptorOf(device_);
    // Empty when neither sysfs nor a string descriptor gives a serial.
    return descriptor ? stringDescriptor(descriptor->iSerialNumber).value_or("") : "";
  }

  OpenResult open() override {
    // Opens only when nothing is cached: a success keeps its handle and a failure its nonzero
    // error, so neither is retried. Example: a first open refused with LIBUSB_ERROR_ACCESS returns
    // that same result on every later call.
    if (!opened_.handle && opened_.error == 0) opened_ = openDevice();
    return opened_;
  }

  std::optional<std::uint16_t> vendorId() override {
    const auto descriptor = descriptorOf(device_);
    if (!descriptor) return std::nullopt;
    return descriptor->idVendor;
  }

  std::optional<std::uint16_t> productId() override {
    const auto descriptor = descriptorOf(device_);
    if (!descriptor) return std::nullopt;
    return descriptor->idProduct;
  }

  std::string location() override { return locationOf(device_); }

  DeviceNode node() override { return nodeOf(device_); }

  std::vector<std::uint8_t> deviceDescriptor() override {
    const auto d = descriptorOf(device_);
    if (!d) return {};
    const auto low = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto high = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // Rebuilds the 18-byte wire layout, with 16-bit fields low byte first: an idVendor of 0x0451
    // becomes 0x51, 0x04.
    return {d->bLength,         d->bDescriptorType, low(d->bcdUSB),       high(d->bcdUSB),    d->bDeviceClass,
            d->bDeviceSubClass, d->bDeviceProtocol, d->bMaxPacketSize0,   low(d->idVendor),   high(d->idVendor),
            low(d->idProduct),  high(d->idProduct), low(d->bcdDevice),    high(d->bcdDevice), d->iManufacturer,
            d->iProduct,        d->iSerialNumber,   d->bNumConfigurations};
  }

 private:
  // The controller is opened on a libusb context of its own, not on the monitor's: a
  // synchronous transfer then waits for its completion on the calling thread, which handles
  // that context's events itself, instead of the monitor thread (which handles the shared
  // context's events) reaping it and handing it back, a thread switch per transfer. A removal
  // still fails a transfer in flight at once: its completion comes back with the device gone.
  // Arrival and removal stay with the monitor's context.
  OpenResult openDevice() {
    // Quiet because the shared context below is the way on when this one cannot start.
    if (auto own = LibusbContext::create(true)) {
      if (libusb_device* twin = findAttachment(own->get(), idOf(device_))) {
        auto opened = openOn(std::move(own), twin);
        // The lookup's reference is dropped once the open has been tried, whether it succeeded or
        // not.
        libusb_unref_device(twin);
        return opened;
      }
    }
    // Reached when no own context starts or the device is not in that context's list.
    return openOn(context_, device_);  // the same attachment, on the shared context
  }

  OpenResult openOn(std::shared_ptr<LibusbContext> context, libusb_device* device) {
    libusb_device_handle* handle = nullptr;
    const int error = libusb_open(device, &handle);
    // The third field is true only for LIBUSB_ERROR_ACCESS.
    if (error != LIBUSB_SUCCESS) return {nullptr, error, error == LIBUSB_ERROR_ACCESS};
    // The context moves into the handle, which keeps it alive until the handle is closed.
    return {std::make_shared<LibusbDeviceHandle>(std::move(context), handle, timeout_), 0, false};
  }

  // A string descriptor by its index (0: the device has none); opens the device.
  std::optional<std::string> stringDescriptor(std::uint8_t index) {
    if (index == 0) return std::nullopt;
    const auto opened = open();
    // Null when the open failed, since the cached handle is then empty.
    auto* handle = dynamic_cast<LibusbDeviceHandle*>(opened.handle.get());
    if (handle == nullptr) return std::nullopt;
    std::array<unsigned char, kMaxNameLength + 1> text{};
    const int length =
        libusb_get_string_descriptor_ascii(handle->raw(), index, text.data(), static_cast<int>(text.size()));
    // The returned length excludes the terminator, so the string holds the text alone.
    if (length <= 0) return std::nullopt;
    return std::string(text.begin(), text.begin() + length);
  }

  std::shared_ptr<LibusbContext> context_;
  libusb_device* device_;
  std::chrono::milliseconds timeout_;
  OpenResult opened_;
};

}  // namespace

// Bus goes in the top byte, address in the next, and ports one byte each from bit 40 down.
// Example: bus 1, address 5, ports {2, 3} gives 0x0105020300000000. Because the address is part of
// it, a device that re-enumerates on the same port gets a new ID.
std::uint64_t usbAttachmentID(std::uint8_t bus, std::span<const std::uint8_t> ports, std::uint8_t address) {
  std::uint64_t id = (std::uint64_t{bus} << 56) | (std::uint64_t{address} << 48);
  constexpr std::size_t kPortBytes = 6;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i < kPortBytes) {
      id |= std::uint64_t{ports[i]} << (40 - 8 * i);
    } else {
      // With paths from portPathOf, at most seven ports, only one port can reach here; it is XORed
      // into bits 4 to 11.
      id ^= std::uint64_t{ports[i]} << 4;  // a seventh tier folds into the path bits
    }
  }
  return id;
}

std::string usbLocation(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  // Example: bus 1, ports {2, 3} gives "1-2.3"; no ports gives just "1".
  std::string text = std::to_string(bus);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    text += (i == 0 ? "-" : ".");
    text += std::to_string(ports[i]);
  }
  return text;
}

// One filter entry being watched.
struct LibusbBackend::Watch {
  // Lets the static hotplugCallback, which receives only this Watch as user data, reach its
  // backend's queue.
  LibusbBackend* backend = nullptr;
  USBMonitorData filter;
  Added added;
  Removed removed;
  // Meaningful only while registered is true; stop() deregisters it and clears the flag.
  libusb_hotplug_callback_handle handle = 0;
  bool registered = false;
  // Each entry holds one reference, released when the device drops out of the list or the backend
  // is destroyed.
  std::map<std::uint64_t, libusb_device*> known;  // polling only: devices seen, referenced
};

// context_ stays null when libusb cannot start; watch() then does nothing and run() only waits for
// stop().
LibusbBackend::LibusbBackend(std::chrono::milliseconds transferTimeout)
    : context_(LibusbContext::create()),
      transferTimeout_(transferTimeout),
      hotplug_(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0) {}

LibusbBackend::~LibusbBackend() {
  // Stopping first ends callbacks before the queued and known references are released.
  stop();
  dropQueuedEvents();
  for (auto& watch : watches_) {
    for (auto& [id, device] : watch.known) libusb_unref_device(device);
  }
}

void LibusbBackend::watch(const USBMonitorData& filter, Added added, Removed removed) {
  Watch* entry = nullptr;
  {
    std::lock_guard lock(watchMutex_);
    // Once stopping, or without a context, the filter is dropped without a word.
    if (stopping_ || !context_) return;
    // The entry's address is the callback's user data, so the entry is placed before registering.
    entry = &watches_.emplace_back(Watch{this, filter, std::move(added), std::move(removed), 0, false, {}});
    if (hotplug_) {
      // Devices already attached come through the callback before registration returns;
      // they are queued there and announced below, outside the callback.
      const libusb_hotplug_callback_fn callback = [](libusb_context* ctx, libusb_device* device,
                                                     libusb_hotplug_event event, void* userData) {
        return hotplugCallback(ctx, device, static_cast<int>(event), userData);
      };
      const int error = libusb_hotplug_register_callback(
          context_->get(),
          static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
          LIBUSB_HOTPLUG_ENUMERATE, filter.vendorId, filter.productId, LIBUSB_HOTPLUG_MATCH_ANY, callback, entry,
          &entry->handle);
      // A failed registration leaves the entry in place with no events and, since hotplug is
      // available, no polling either.
      entry->registered = error == LIBUSB_SUCCESS;
      if (!entry->registered) systemLog("USB hotplug registration failed (error: " + std::to_string(error) + ")");
    }
  }
  if (hotplug_) {
    // Only this entry's events are delivered here; other watchers' queued events stay for run().
    deliverEvents(entry);
  } else {
    // Without hotplug, the devices already attached are announced here at once.
    pollOnce(*entry);
  }
}

void LibusbBackend::run() {
  if (!context_) {
    std::unique_lock lock(idleMutex_);
    // The predicate reads stopping_ under watchMutex_; stop() sets it before notifying under
    // idleMutex_, so the wakeup is not lost.
    idle_.wait(lock, [this] {
      std::lock_guard watchLock(watchMutex_);
      return stopping_;
    });
    return;
  }
  auto nextPoll = std::chrono::steady_clock::now() + kPollInterval;
  for (;;) {
    {
      std::lock_guard lock(watchMutex_);
      if (stopping_) break;
    }
    timeval slice{0, kEventLoopSliceMs * 1000};
    // Handles the shared context's events for up to 200 ms, which is where hotplug callbacks run;
    // stop()'s interrupt returns early.
    libusb_handle_events_timeout_completed(context_->get(), &slice, nullptr);
    deliverEvents();
    if (!hotplug_ && std::chrono::steady_clock::now() >= nextPoll) {
      for (auto& watch : watches_) pollOnce(watch);
      nextPoll = std::chrono::steady_clock::now() + kPollInterval;
    }
  }
  // Arrival events queued after the last delivery still hold references; they are released without
  // being announced.
  dropQueuedEvents();
}

void LibusbBackend::stop() {
  {
    std::lock_guard lock(watchMutex_);
    // A second call returns at once.
    if (stopping_) return;
    stopping_ = true;
    if (context_) {
      for (auto& watch : watches_) {
        if (watch.registered) libusb_hotplug_deregister_callback(context_->get(), watch.handle);
        watch.registered = false;
      }
      // Wakes run() out of its event-handling slice so it sees stopping_ without waiting out the
      // 200 ms.
      libusb_interrupt_event_handler(context_->get());
    }
  }
  std::lock_guard idleLock(idleMutex_);
  idle_.notify_all();
}

// libusb forbids synchronous transfers in here: only note the event for the monitor.
int LibusbBackend::hotplugCallback(libusb_context* /*ctx*/, libusb_device* device, int event, void* userData) {
  auto* watch = static_cast<Watch*>(userData);
  const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
  // An arrival takes its own reference since the device must live until delivery; a departure
  // keeps only the ID, computed now while the device is at hand.
  watch->backend->queueEvent({watch, arrived, arrived ? libusb_ref_device(device) : nullptr, idOf(device)});
  return 0;  // stay registered
}

void LibusbBackend::queueEvent(Event event) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(event);
}

void LibusbBackend::deliverEvents(Watch* only) {
  for (;;) {
    Event event;
    {
      std::lock_guard lock(queueMutex_);
      // The first matching event, so events for one watch are delivered in the order they came.
      const auto next = std::find_if(queue_.begin(), queue_.end(),
                                     [only](const Event& e) { return only == nullptr || e.watch == only; });
      if (next == queue_.end()) return;
      event = *next;
      // Taken out under the lock and delivered without it, so a callback can queue new events
      // meanwhile.
      queue_.erase(next);
    }
    deliver(event);
  }
}

void LibusbBackend::deliver(const Event& event) {
  if (event.arrived) {
    // The raw device lives only for the added call; a handle it opened stays valid because it
    // holds its own context.
    LibusbRawDevice raw(context_, event.device, transferTimeout_);
    event.watch->added(raw);
    // Releases the reference taken in hotplugCallback.
    libusb_unref_device(event.device);
  } else {
    event.watch->removed(event.id);
  }
}

// Where hotplug is not available: compare the device list with what this entry has seen.
void LibusbBackend::pollOnce(Watch& watch) {
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(context_->get(), &list);
  if (count < 0) return;
  // Borrowed pointers, valid only until the list is freed at the end.
  std::map<std::uint64_t, libusb_device*> present;
  for (ssize_t i = 0; i < count; ++i) {
    if (matches(list[i], watch.filter)) present.emplace(idOf(list[i]), list[i]);
  }
  // Removals are reported before arrivals: a device that re-enumerates on the same port, with a
  // new address and so a new ID, is seen as removed and then added within one poll.
  for (auto it = watch.known.begin(); it != watch.known.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    const auto id = it->first;
    libusb_unref_device(it->second);
    it = watch.known.erase(it);
    watch.removed(id);
  }
  for (const auto& [id, device] : present) {
    if (watch.known.contains(id)) continue;
    // known takes its own reference before the list is freed.
    watch.known.emplace(id, libusb_ref_device(device));
    LibusbRawDevice raw(context_, device, transferTimeout_);
    watch.added(raw);
  }
  libusb_free_device_list(list, 1);
}

void LibusbBackend::dropQueuedEvents() {
  std::lock_guard lock(queueMutex_);
  for (const auto& event : queue_) {
    // Only arrival events carry a reference.
    if (event.device != nullptr) libusb_unref_device(event.device);
  }
  queue_.clear();
}

std::vector<AttachedController> LibusbBackend::listDevices(const std::vector<USBMonitorData>& filters) const {
  std::vector<AttachedController> found;
  if (!context_) return found;
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(context_->get(), &list);
  for (ssize_t i = 0; i < count; ++i) {
    auto* device = list[i];
    const bool wanted =
        std::any_of(filters.begin(), filters.end(), [device](const auto& f) { return matches(device, f); });
    if (!wanted) continue;
    const auto descriptor = descriptorOf(device);
    // matches has already required a readable descriptor; names come from sysfs only, so no device
    // is opened and a missing name or serial is an empty string.
    found.push_back({idOf(device), locationOf(device), descriptor->idVendor, descriptor->idProduct,
                     sysfsProduct(device).value_or(""), sysfsAttribute(device, "serial").value_or("")});
  }
  // A failed list gives an empty result, and it is freed only when libusb gave one.
  if (count >= 0) libusb_free_device_list(list, 1);
  // The bus sits in the top byte of the ID, so the order is by bus, then address, then port path.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return found;
}

std::vector<AttachedController> listAttachedControllers() {
  // A short-lived backend with its own context and no watches, so no thread is started.
  const LibusbBackend backend;
  return backend.listDevices({{controllerVendorID, controllerProductID}, {dockVendorID, controllerProductID}});
}

std::string libusbVersionText() {
  const libusb_version* version = libusb_get_version();
  // Three dot-separated numbers from the libusb library in use.
  return std::to_string(version->major) + "." + std::to_string(version->minor) + "." + std::to_string(version->micro);
}

}  // namespace korvane
