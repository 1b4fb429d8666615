/*
 * Answers usbdevfs ioctls for one device node through umockdev's ioctl handler, for a device that
 * has only control transfers. A submitted URB is answered at once by the responder, then queued
 * per client with a ready time (now plus latency) and a completes flag. A reap hands back the
 * first queued URB that completes and is due, so latency shows up as a late reap rather than a
 * slow submit. A disconnect or discard finishes queued URBs with an error, and a vanished client's
 * queue is dropped. The mutex guards urbs_ and gone_.
 */
#include "sim/umockdev/usbdevfs_node.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace korvane::sim {
namespace {

// The control URB buffer starts with the 8-byte setup packet, and the payload follows it.
constexpr std::size_t kSetupLength = 8;

// Owns one reference to a GObject-based value.
struct DataRef {
  UMockdevIoctlData* data = nullptr;
  explicit DataRef(UMockdevIoctlData* d) : data(d) {}
  ~DataRef() {
    if (data != nullptr) g_object_unref(data);
  }
  DataRef(const DataRef&) = delete;
  DataRef& operator=(const DataRef&) = delete;
  // Hands the reference over to the queue, so the destructor no longer releases it.
  UMockdevIoctlData* release() { return std::exchange(data, nullptr); }
};

usbdevfs_urb* urbOf(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

ControlSetup setupOf(const std::uint8_t* packet) {
  // wValue and wIndex are read little-endian: bytes 34 12 give 0x1234. wLength is not read here;
  // the payload length comes from buffer_length.
  return {packet[0], packet[1], static_cast<std::uint16_t>(packet[2] | (packet[3] << 8)),
          static_cast<std::uint16_t>(packet[4] | (packet[5] << 8))};
}

int urbStatusFor(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok:
    // A Timeout URB carries status 0 but is queued with completes false. Only a discard or a
    // disconnect makes it reapable.
    case TransferStatus::Timeout: return 0;
    case TransferStatus::Stall: return -EPIPE;
    case TransferStatus::NoDevice: return -ESHUTDOWN;
  }
  // Any status outside the switch ends the URB with -EPROTO.
  return -EPROTO;
}

void complete(UMockdevIoctlClient* client, long result, int error) {
  umockdev_ioctl_client_complete(client, result, error);
}

}  // namespace

UsbdevfsNode::UsbdevfsNode(Responder responder) : responder_(std::move(responder)) {
  handler_ = umockdev_ioctl_base_new();
  // this is the signal's user data, so the node must not move while it is connected; the
  // destructor disconnects both handlers first.
  g_signal_connect_data(handler_, "handle-ioctl", reinterpret_cast<GCallback>(&UsbdevfsNode::onIoctl), this, nullptr,
                        G_CONNECT_AFTER);
  g_signal_connect_data(handler_, "client-vanished", reinterpret_cast<GCallback>(&UsbdevfsNode::onClientVanished), this,
                        nullptr, G_CONNECT_AFTER);
}

UsbdevfsNode::~UsbdevfsNode() {
  // Disconnecting first stops callbacks into a node that is being destroyed. Each queued URB's
  // reference and the client reference taken in queueOf are then released.
  g_signal_handlers_disconnect_matched(handler_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  std::lock_guard lock(mutex_);
  for (auto& [client, queue] : urbs_) {
    for (auto& urb : queue) g_object_unref(urb.data);
    g_object_unref(client);
  }
  urbs_.clear();
  g_object_unref(handler_);
}

bool UsbdevfsNode::attach(UMockdevTestbed* testbed, const std::string& devnode, std::string& error) {
  GError* failure = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed, devnode.c_str(), handler_, &failure)) {
    error = failure != nullptr ? failure->message : "unknown error";
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  // Remembered for detach. On failure, error is filled and any earlier devnode_ is kept.
  devnode_ = devnode;
  return true;
}

void UsbdevfsNode::detach(UMockdevTestbed* testbed) {
  // A second detach does nothing, because devnode_ was cleared by the first.
  if (devnode_.empty()) return;
  umockdev_testbed_detach_ioctl(testbed, devnode_.c_str(), nullptr);
  devnode_.clear();
}

bool UsbdevfsNode::drained() const {
  // An answer still inside the responder counts as not drained. URBs that never complete, such as
  // Timeouts, are ignored, so they cannot hold off an unplug until its 200 ms limit.
  if (answering_ > 0) return false;
  std::lock_guard lock(mutex_);
  for (const auto& [client, queue] : urbs_) {
    for (const auto& urb : queue) {
      if (urb.completes) return false;
    }
  }
  return true;
}

void UsbdevfsNode::disconnect() {
  std::lock_guard lock(mutex_);
  // From now on, submits fail with ENODEV without reaching the responder.
  gone_ = true;
  const auto now = Clock::now();
  for (auto& [client, queue] : urbs_) {
    for (auto& urb : queue) {
      // Every other URB, Timeout ones included, finishes with -ESHUTDOWN and is due at once, so
      // each pending reap can end.
      if (urb.completes && urb.readyAt <= now) continue;  // already done: reaped as it was
      urbOf(urb.data)->status = -ESHUTDOWN;
      urbOf(urb.data)->actual_length = 0;
      urb.completes = true;
      urb.readyAt = now;
    }
  }
}

int UsbdevfsNode::onIoctl(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, void* self) {
  return static_cast<UsbdevfsNode*>(self)->handle(client) ? TRUE : FALSE;
}

void UsbdevfsNode::onClientVanished(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, void* self) {
  static_cast<UsbdevfsNode*>(self)->forget(client);
}

bool UsbdevfsNode::handle(UMockdevIoctlClient* client) {
  const auto request = umockdev_ioctl_client_get_request(client);
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      DataRef caps(
          umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(std::uint32_t), nullptr));
      if (caps.data == nullptr) return false;
      // After a disconnect, reap keeps handing out queued URBs and answers ENODEV only once the
      // client has none left.
      const std::uint32_t flags = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      std::memcpy(caps.data->data, &flags, sizeof flags);
      complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_SUBMITURB: submit(client); return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: reap(client); return true;
    case USBDEVFS_DISCARDURB: discard(client); return true;
    // These are accepted with success and no effect.
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP: complete(client, 0, 0); return true;
    // Unknown requests fail with ENOTTY, the errno for an ioctl the device does not support.
    default: complete(client, -1, ENOTTY); return true;
  }
}

void UsbdevfsNode::submit(UMockdevIoctlClient* client) {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return complete(client, -1, ENODEV);
  }
  DataRef urbData(umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb), nullptr));
  if (urbData.data == nullptr) return complete(client, -1, EFAULT);
  auto* urb = urbOf(urbData.data);
  // Only control URBs with room for the setup packet are accepted; anything else fails with
  // EINVAL.
  if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupLength)) {
    return complete(client, -1, EINVAL);
  }
  const auto length = static_cast<std::size_t>(urb->buffer_length);
  // The parent keeps its own reference to the resolved buffer and writes it back on reap.
  DataRef buffer(umockdev_ioctl_data_resolve(urbData.data, offsetof(usbdevfs_urb, buffer), length, nullptr));
  if (buffer.data == nullptr) return complete(client, -1, EFAULT);

  ++transfers_;
  // Counted up before the responder and down only after the URB is queued, so drained() never sees
  // an answer that is neither in flight nor queued.
  ++answering_;
  const ControlSetup setup = setupOf(buffer.data->data);
  const std::span<std::uint8_t> payload(buffer.data->data + kSetupLength, length - kSetupLength);
  // The responder runs without the node's mutex held, so a slow answer does not block reaps or
  // discards on this node.
  const DeviceReply reply = responder_(setup, payload);

  urb->status = urbStatusFor(reply.status);
  // Capped at the payload size: a reply claiming 70 bytes for a 64-byte payload reports 64. Any
  // status other than Ok reports 0.
  urb->actual_length =
      reply.status == TransferStatus::Ok ? static_cast<int>(std::min(reply.length, payload.size())) : 0;
  Urb pending{urbData.release(), Clock::now() + std::chrono::microseconds(latencyUs_.load()),
              reply.status != TransferStatus::Timeout};
  {
    std::lock_guard lock(mutex_);
    // Checked again because a disconnect may come while the responder runs; the new URB then gets
    // the same -ESHUTDOWN as the others.
    if (gone_) {
      urbOf(pending.data)->status = -ESHUTDOWN;
      urbOf(pending.data)->actual_length = 0;
      pending.completes = true;
    }
    queueOf(client).push_back(pending);
  }
  --answering_;
  // The submit ioctl itself always succeeds here; the URB's outcome reaches the program only
  // through reap.
  complete(client, 0, 0);
}

void UsbdevfsNode::reap(UMockdevIoctlClient* client) {
  UMockdevIoctlData* done = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto found = urbs_.find(client);
    const auto now = Clock::now();
    // Queue order decides which URB comes back, but a URB that is still waiting is skipped for a
    // later one that is already due.
    const auto isReady = [now](const Urb& urb) { return urb.completes && urb.readyAt <= now; };
    const auto ready = found == urbs_.end() ? std::deque<Urb>::iterator{}
                                            : std::find_if(found->second.begin(), found->second.end(), isReady);
    if (found == urbs_.end() || ready == found->second.end()) {
      const bool none = found == urbs_.end();
      // Answers EAGAIN while the device is present or this client still has URBs queued. It
      // answers ENODEV only after a disconnect, once the client has no queue left.
      return complete(client, -1, gone_ && none ? ENODEV : EAGAIN);
    }
    done = ready->data;
    found->second.erase(ready);
    // Releases the client reference once its last URB is gone.
    dropIfEmpty(client);
  }
  // Drops the queue's reference to the URB when this returns, after the slot has been pointed at
  // it.
  DataRef done_ref(done);
  DataRef slot(umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), nullptr));
  if (slot.data == nullptr) return complete(client, -1, EFAULT);
  umockdev_ioctl_data_set_ptr(slot.data, 0, done);
  complete(client, 0, 0);
}

void UsbdevfsNode::discard(UMockdevIoctlClient* client) {
  auto* arg = umockdev_ioctl_client_get_arg(client);
  void* address = nullptr;
  // The argument holds the URB's address in the client's memory, matched against client_addr of
  // each queued URB.
  std::memcpy(&address, arg->data, sizeof address);
  std::lock_guard lock(mutex_);
  const auto queue = urbs_.find(client);
  if (queue == urbs_.end()) return complete(client, -1, EINVAL);
  const auto found = std::find_if(queue->second.begin(), queue->second.end(), [address](const Urb& urb) {
    return urb.data->client_addr == reinterpret_cast<gulong>(address);
  });
  if (found == queue->second.end()) return complete(client, -1, EINVAL);
  // A discarded URB finishes with -ENOENT and is due at once, so the client's next reap returns it
  // like any other.
  urbOf(found->data)->status = -ENOENT;
  urbOf(found->data)->actual_length = 0;
  found->completes = true;
  found->readyAt = Clock::now();
  complete(client, 0, 0);
}

// Called when a client goes away: its queued URB references and its client reference are released,
// with no reap.
void UsbdevfsNode::forget(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  const auto found = urbs_.find(client);
  if (found == urbs_.end()) return;
  for (auto& urb : found->second) g_object_unref(urb.data);
  found->second.clear();
  dropIfEmpty(client);
}

std::deque<UsbdevfsNode::Urb>& UsbdevfsNode::queueOf(UMockdevIoctlClient* client) {
  const auto [slot, added] = urbs_.try_emplace(client);
  // A client's first URB takes a reference on the client. dropIfEmpty, forget or the destructor
  // releases it.
  if (added) g_object_ref(client);
  return slot->second;
}

void UsbdevfsNode::dropIfEmpty(UMockdevIoctlClient* client) {
  const auto found = urbs_.find(client);
  if (found == urbs_.end() || !found->second.empty()) return;
  urbs_.erase(found);
  g_object_unref(client);
}

}  // namespace korvane::sim
