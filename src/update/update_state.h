// The state of the update run that the window shows: the loaded image, the controller's
// version text and whether the progress window is up. The workflow owns the one instance;
// the window reads and sets it through UpdateWorkflow::state().
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "usb/bytes.h"

namespace korvane {

class UpdateState {
 public:
  // binData: GUI thread only. Replaced by each successful load, never cleared.
  const std::optional<Bytes>& binData() const { return binData_; }
  void setBinData(Bytes bytes) { binData_ = std::move(bytes); }

  // strVersion: written by the worker, read on the GUI thread.
  std::string strVersion() const;
  void setStrVersion(std::string version);

  // isProgressDisplayed: set by showProgressDialog / closeProgressDialog on the GUI thread,
  // read by callbackUpdateProgress on the worker thread.
  bool isProgressDisplayed() const { return isProgressDisplayed_.load(); }
  void setProgressDisplayed(bool displayed) { isProgressDisplayed_.store(displayed); }

 private:
  std::optional<Bytes> binData_;
  mutable std::mutex versionMutex_;
  std::string strVersion_;
  std::atomic<bool> isProgressDisplayed_{false};
};

// The progress window's status line for one report: "Updating firmware from version: "
// + version + " (" + progress with one decimal + "%)", or "Finalizing update..." from 99.0.
std::string progressStatusText(const std::string& version, double progress);

}  // namespace korvane
