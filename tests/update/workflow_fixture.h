// The update workflow against the in-process virtual dock and a recording window. The test
// thread plays the GUI thread: it presses the buttons and runs what the worker posts.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording_window.h"
#include "support/signed_image.h"
#include "support/virtual_dock_fixture.h"
#include "temp_dir.h"
#include "update/update_workflow.h"

namespace korvane::testing {

// Records every pause with its thread instead of sleeping; can hold the first pause (the
// worker's settle time) until the test lets it go.
class GateSleeper {
 public:
  struct Sleep {
    double seconds;
    std::thread::id thread;
  };

  void install() {
    setSleeperForTesting([this](double seconds) { sleep(seconds); });
  }
  void holdFirst() { hold_ = true; }
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  std::vector<Sleep> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::function<void()> onFirstSleep;  // runs on the worker, before it is held

 private:
  void sleep(double seconds) {
    std::unique_lock lock(mutex_);
    sleeps_.push_back({seconds, std::this_thread::get_id()});
    if (sleeps_.size() != 1) return;
    if (onFirstSleep) onFirstSleep();
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_; });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sleep> sleeps_;
  bool hold_ = false;
  bool held_ = false;
};

// A signed image with a firmware part of `size` bytes.
inline Bytes signedImage(std::size_t size, std::optional<std::uint16_t> version = std::nullopt) {
  sim::ImageSpec imageSpec;
  imageSpec.size = size;
  imageSpec.version = version;
  return signedTestImage(imageSpec);
}

// 4CC commands written to the command register, in order.
inline std::vector<std::string> commandsSent(const sim::ControllerModel& model) {
  std::vector<std::string> commands;
  for (const auto& transfer : model.transfers()) {
    if (transfer.setup.bmRequestType == 0x40 && transfer.setup.wValue == 0x1E && transfer.data.size() == 4) {
      commands.emplace_back(transfer.data.begin(), transfer.data.end());
    }
  }
  return commands;
}

class WorkflowTest : public VirtualDockTest {
 protected:
  void SetUp() override {
    VirtualDockTest::SetUp();
    sleeper.install();
    workflow = std::make_unique<UpdateWorkflow>(window, [this]() -> std::optional<nlohmann::json> {
      ++profileLookups;
      if (onProfileLookup) onProfileLookup();
      return nlohmann::json::parse(R"({"SPThunderboltDataType": [{"vendor_id_key": "0x3171"}]})");
    });
    window.attach(workflow->state());
    guiThread = std::this_thread::get_id();
  }

  void TearDown() override {
    sleeper.release();
    workflow.reset();  // the worker has finished: every test waits for its final dialog
    VirtualDockTest::TearDown();
  }

  void pressNext(const Bytes& image) {
    window.binPath = files.write("image.bin", std::string(image.begin(), image.end())).string();
    workflow->processFirmwareUpdate(false);
  }
  void pressVersion() { workflow->processFirmwareUpdate(true); }
  void finishRun() { ASSERT_TRUE(window.runUntilFinalDialog()) << "no final dialog"; }

  // Window calls other than the progress callback, with their arguments.
  std::vector<std::vector<std::string>> guiCalls() const {
    std::vector<std::vector<std::string>> calls;
    for (const auto& call : window.calls()) {
      std::vector<std::string> entry{call.name};
      entry.insert(entry.end(), call.args.begin(), call.args.end());
      calls.push_back(entry);
    }
    return calls;
  }

  TempDir files;
  RecordingWindow window;
  GateSleeper sleeper;
  std::unique_ptr<UpdateWorkflow> workflow;
  std::atomic<int> profileLookups{0};
  std::function<void()> onProfileLookup;  // on the worker, after the run has bound its controller
  std::thread::id guiThread;
};

}  // namespace korvane::testing
