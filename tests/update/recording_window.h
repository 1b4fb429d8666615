// A window for the update workflow that records every call with the thread it came on.
// Work posted to the "GUI thread" is queued; the test runs it on its own thread, which
// plays the GUI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/update_state.h"
#include "update/update_window.h"

namespace korvane::testing {

struct WindowCall {
  std::string name;
  std::vector<std::string> args;
  std::thread::id thread;
};

struct ProgressReport {
  std::string title;
  double progress = 0;
  std::thread::id thread;
};

class RecordingWindow : public UpdateWindow {
 public:
  // The workflow's state, for isProgressDisplayed (as the real window does).
  void attach(UpdateState& state) { state_ = &state; }

  std::string binPath;

  std::string binPathText() override {
    record("binPathText", {});
    return binPath;
  }
  void setExitEnabled(bool enabled) override { record("setExitEnabled", {enabled ? "true" : "false"}); }
  void setNextEnabled(bool enabled) override { record("setNextEnabled", {enabled ? "true" : "false"}); }
  void showMessageBox(const std::string& title, const std::string& content) override {
    record("showMessageBox", {title, content});
  }
  void showProgressDialog() override {
    record("showProgressDialog", {});
    state_->setProgressDisplayed(true);
  }
  void closeProgressDialog() override {
    record("closeProgressDialog", {});
    state_->setProgressDisplayed(false);
  }
  void dialogErrorStop(const std::string& title, const std::string& message) override {
    record("dialogErrorStop", {title, message});
    state_->setProgressDisplayed(false);
    finalDialogShown_ = true;
  }
  void showCustomDialog() override {
    record("showCustomDialog", {});
    finalDialogShown_ = true;
  }

  void callbackUpdateProgress(const std::string& title, double progress) override {
    {
      std::lock_guard lock(mutex_);
      progressReports_.push_back({title, progress, std::this_thread::get_id()});
    }
    if (!state_->isProgressDisplayed()) return;
    postToMainThread([this, progress] {
      std::lock_guard lock(mutex_);
      statusLines_.push_back(progressStatusText(state_->strVersion(), progress));
    });
  }

  void postToMainThread(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(work));
    }
    postedChanged_.notify_all();
  }

  // Runs posted work on the calling thread until a final dialog has been shown. False when
  // none came within a generous bound (a hung worker fails the test instead of hanging it).
  bool runUntilFinalDialog() {
    finalDialogShown_ = false;
    while (!finalDialogShown_) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        if (!postedChanged_.wait_for(lock, std::chrono::seconds(60), [&] { return !posted_.empty(); })) return false;
        work = std::move(posted_.front());
        posted_.pop_front();
      }
      work();
    }
    return true;
  }

  std::vector<WindowCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const auto& call : calls()) names.push_back(call.name);
    return names;
  }
  std::vector<ProgressReport> progressReports() const {
    std::lock_guard lock(mutex_);
    return progressReports_;
  }
  std::vector<std::string> statusLines() const {
    std::lock_guard lock(mutex_);
    return statusLines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    progressReports_.clear();
    statusLines_.clear();
  }

 private:
  void record(std::string name, std::vector<std::string> args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), std::move(args), std::this_thread::get_id()});
  }

  UpdateState* state_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable postedChanged_;
  std::deque<std::function<void()>> posted_;
  std::vector<WindowCall> calls_;
  std::vector<ProgressReport> progressReports_;
  std::vector<std::string> statusLines_;
  bool finalDialogShown_ = false;  // GUI thread only
};

}  // namespace korvane::testing
