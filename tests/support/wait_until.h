// Waiting in a test for something another thread does: polls `condition` in real time, 1 ms
// apart, for at most `limit`.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvane::testing {

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace korvane::testing
