// The worker's way to the window. The window may go away while a worker still runs (the
// application quits without waiting for it); once the link is cut, calls do nothing.
#pragma once

#include <mutex>

#include "update/update_window.h"

namespace korvane {

class WindowLink {
 public:
  explicit WindowLink(UpdateWindow& window) : window_(&window) {}

  // GUI thread: from now on no call reaches the window.
  void cut() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
  }

  // Worker thread: the call runs under the lock, so cut() waits for it to return.
  template <typename Call>
  void fromWorker(Call&& call) {
    std::lock_guard lock(mutex_);
    if (window_ != nullptr) call(*window_);
  }

  // GUI thread: cut() runs on the same thread, so no lock is held during the call (which
  // may run a modal loop).
  template <typename Call>
  void onGuiThread(Call&& call) {
    UpdateWindow* window = nullptr;
    {
      std::lock_guard lock(mutex_);
      window = window_;
    }
    if (window != nullptr) call(*window);
  }

 private:
  std::mutex mutex_;
  UpdateWindow* window_;
};

}  // namespace korvane
