// The state of the update run that the window shows: the loaded image, the controller's
// version text and whether the progress window is up. The workflow owns the one instance;
// the window reads and sets it through UpdateWorkflow::state().
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/shared_image.h"
#include "usb/bytes.h"

namespace korvane {

class UpdateState {
 public:
  // binData: GUI thread only. Replaced by each successful load, never cleared. Held once:
  // a run's worker shares these bytes read-only instead of copying them.
  const SharedImage& binImage() const { return binData_; }
  void setBinData(Bytes bytes) { binData_ = SharedImage(std::move(bytes)); }
  // A copy of the loaded image, for inspection (tests); nothing before the first load.
  std::optional<Bytes> binData() const { return binData_ ? std::optional<Bytes>(binData_.bytes()) : std::nullopt; }

  // strVersion: written by the worker, read on the GUI thread.
  std::string strVersion() const;
  void setStrVersion(std::string version);

  // isProgressDisplayed: set by showProgressDialog / closeProgressDialog on the GUI thread,
  // read by callbackUpdateProgress on the worker thread.
  bool isProgressDisplayed() const { return isProgressDisplayed_.load(); }
  void setProgressDisplayed(bool displayed) { isProgressDisplayed_.store(displayed); }

 private:
  SharedImage binData_;
  mutable std::mutex versionMutex_;
  std::string strVersion_;
  std::atomic<bool> isProgressDisplayed_{false};
};

// The progress window's status line for one report: "Updating firmware from version: "
// + version + " (" + progress with one decimal + "%)", or "Finalizing update..." from 99.0.
std::string progressStatusText(const std::string& version, double progress);

}  // namespace korvane
