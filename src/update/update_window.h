// What the update run needs from the window that shows it. The Qt main window implements
// it; tests implement it with a recorder. Every call is made on the GUI thread except
// callbackUpdateProgress (worker thread) and postToMainThread (any thread).
//
// The run's state (binData, strVersion, isProgressDisplayed) lives in the workflow's
// UpdateState (update/update_state.h), not in the window: showProgressDialog and
// closeProgressDialog set isProgressDisplayed there, callbackUpdateProgress tests it there,
// and the status line reads strVersion there when it is updated.
#pragma once

#include <functional>
#include <string>

namespace korvane {

class UpdateWindow {
 public:
  virtual ~UpdateWindow() = default;

  // The text of textFieldBINPath.
  virtual std::string binPathText() = 0;
  virtual void setExitEnabled(bool enabled) = 0;  // btnExit
  virtual void setNextEnabled(bool enabled) = 0;  // btnNext

  // Application-modal informational box with one "OK"; returns when it is dismissed.
  virtual void showMessageBox(const std::string& title, const std::string& content) = 0;
  // Shows the progress window, resets its bar to 0, sets isProgressDisplayed.
  virtual void showProgressDialog() = 0;
  // Ends the progress display if it is up.
  virtual void closeProgressDialog() = 0;
  // Closes the progress window and shows a warning alert that returns at once; its OK
  // re-enables Exit and Next.
  virtual void dialogErrorStop(const std::string& title, const std::string& message) = 0;
  // The success dialog; its Confirm re-enables Exit and Next.
  virtual void showCustomDialog() = 0;

  // The update's progress callback, called on the worker thread; returns at once. Drops the
  // report unless isProgressDisplayed; otherwise posts the value to the GUI thread, where
  // the bar and the status line (progressStatusText) are updated. The title is not shown.
  virtual void callbackUpdateProgress(const std::string& title, double progress) = 0;

  // Runs `work` on the GUI thread later, in submission order; returns at once.
  virtual void postToMainThread(std::function<void()> work) = 0;
};

}  // namespace korvane
