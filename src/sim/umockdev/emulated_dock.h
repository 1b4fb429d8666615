// One virtual dock on the emulated USB bus: a 0451:ACE1 device at a fixed port of the root
// hub whose control transfers go to a responder. Each plug is a new attachment with a new
// device number, as when a real controller re-enumerates after its reboot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/controller_model.h"
#include "sim/umockdev/usbdevfs_node.h"
#include "usb/ids.h"

namespace korvane::sim {

class EmulatedBus;

struct EmulatedDockConfig {
  std::uint16_t vendorId = controllerVendorID;
  std::uint16_t productId = controllerProductID;
  std::string product = "Korvane Dock USB-PD Controller";  // the sysfs "product" attribute
  std::chrono::microseconds latency{0};                    // added to every transfer
  std::string serial{};  // the sysfs "serial" attribute; empty: "KVSIM" and the port in 4 digits
};

class EmulatedDock {
 public:
  EmulatedDock(EmulatedBus& bus, std::uint8_t port, Responder responder, EmulatedDockConfig config);
  EmulatedDock(const EmulatedDock&) = delete;
  EmulatedDock& operator=(const EmulatedDock&) = delete;

  // Puts the dock on the bus as a new attachment (a new device number); no-op if plugged.
  void plug();
  // Takes it off the bus: transfers in flight and later ones fail; libusb sees the removal.
  void unplug();
  // What a ControllerModel asks of its bus, carried out on the bus's own thread (never on
  // the thread of the transfer that asked).
  BusEvents busEvents();

  bool plugged() const;
  std::uint8_t port() const { return port_; }
  std::uint8_t deviceAddress() const;  // of the current or last attachment; 0 before the first
  std::size_t attachments() const;
  std::size_t transferCount() const;  // over all attachments
  void setLatency(std::chrono::microseconds latency);
  const EmulatedDockConfig& config() const { return config_; }
  // The serial number the dock shows: the configured one, else "KVSIM" and the port.
  std::string serial() const;

 private:
  void plugLocked();
  void unplugLocked();
  void unplugOnceAnswered();

  EmulatedBus& bus_;
  const std::uint8_t port_;
  Responder responder_;
  EmulatedDockConfig config_;

  mutable std::mutex mutex_;
  bool plugged_ = false;
  std::uint8_t address_ = 0;
  std::vector<std::unique_ptr<UsbdevfsNode>> nodes_;  // every attachment so far; the last is current
};

}  // namespace korvane::sim
