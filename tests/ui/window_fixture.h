// A main window on the in-process virtual dock: the real ViewController, its progress window
// and dialogs, with "Quit" recorded instead of ending the test program and logs in a
// temporary home.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "qt_wait.h"
#include "support/virtual_dock_fixture.h"
#include "ui/always_on_top_window.h"
#include "ui/progress_view_controller.h"
#include "ui/progress_window_controller.h"
#include "ui/view_controller.h"

namespace korvane::testing {

// Holds every pause of the protocol (the worker's first one included) until opened.
class SleepGate {
 public:
  void install() {
    setSleeperForTesting([this](double) {
      std::unique_lock lock(mutex_);
      opened_.wait(lock, [this] { return open_; });
    });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class WindowTest : public VirtualDockTest {
 protected:
  void SetUp() override {
    VirtualDockTest::SetUp();
    if (HasFatalFailure()) return;
    // No hardware report on the test machine: the lookup's outcome is never read anyway.
    window = std::make_unique<ui::ViewController>([] { return std::optional<nlohmann::json>(); });
    window->setQuitAction([this] { ++quitCount; });
    window->show();
  }

  void TearDown() override {
    if (window) {
      // The worker must be done with the dock before the dock goes away.
      gate.open();
      waitFor([this] { return !window->updateRunning(); });
      window.reset();
    }
    VirtualDockTest::TearDown();
  }

  ui::ProgressViewController* progress() const { return window->progressWindowController()->contentViewController(); }
  QWidget* progressWindow() const { return window->progressWindowController()->window(); }
  bool buttonsEnabled() const { return window->btnExit()->isEnabled() && window->btnNext()->isEnabled(); }

  std::unique_ptr<ui::ViewController> window;
  std::atomic<int> quitCount{0};
  SleepGate gate;
};

}  // namespace korvane::testing
