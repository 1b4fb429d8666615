/*
 * Routes every protocol pause through one process-wide sleeper slot guarded by a mutex.
 */
#include "protocol/timing.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace korvane {
namespace {

struct SleeperSlot {
  std::mutex mutex;
  std::shared_ptr<Sleeper> sleeper;
};

SleeperSlot& slot() {
  // Never deleted, so the slot stays usable during static destruction.
  static auto* instance = new SleeperSlot;
  return *instance;
}

}  // namespace

void sleepSeconds(double seconds) {
  std::shared_ptr<Sleeper> sleeper;
  {
    std::lock_guard lock(slot().mutex);
    // Copied under the lock and called outside it, so a long sleep holds no lock and a replaced
    // sleeper lives on until its call returns.
    sleeper = slot().sleeper;
  }
  if (sleeper) {
    (*sleeper)(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void setSleeperForTesting(Sleeper sleeper) {
  std::lock_guard lock(slot().mutex);
  slot().sleeper = sleeper ? std::make_shared<Sleeper>(std::move(sleeper)) : nullptr;
}

}  // namespace korvane
