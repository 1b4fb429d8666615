// A small process-wide notification centre: named notifications with a dictionary payload,
// delivered synchronously on the posting thread to every observer of that name.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {

inline constexpr const char* USBDeviceConnected = "USBDeviceConnected";
inline constexpr const char* USBDeviceDisconnected = "USBDeviceDisconnected";

using NotificationDictionary = std::map<std::string, std::any>;

struct Notification {
  std::string name;
  std::any object;  // normally a NotificationDictionary
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = std::uint64_t;

  // The process-wide centre; lives until the process ends.
  static NotificationCenter& defaultCenter();

  Token addObserver(const std::string& name, Observer observer);
  void removeObserver(Token token);
  // Runs every observer of `name` before returning, on the calling thread.
  void post(const std::string& name, std::any object);

 private:
  struct Entry {
    Token token;
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token nextToken_ = 1;
};

}  // namespace korvane
