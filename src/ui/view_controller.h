// The application's main window: the BIN path, Browse, Next, Exit and the version query.
// It shows what an update run decides (message boxes, the progress window, the final
// alerts and the success dialog) by implementing UpdateWindow on the GUI thread; the run
// itself is the UpdateWorkflow it owns.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/progress_display.h"
#include "ui/success_dialog.h"
#include "update/update_window.h"
#include "update/update_worker.h"

class QLineEdit;
class QPushButton;

namespace Ui {
class ViewController;
}

namespace korvane {
class UpdateState;
class UpdateWorkflow;
}  // namespace korvane

namespace korvane::ui {

class DockChooser;
class ProgressWindowController;

class ViewController : public QMainWindow, public UpdateWindow {
  Q_OBJECT

 public:
  // `profile` is the hardware report of the dock lookup (the system's by default).
  explicit ViewController(SystemProfileSource profile = {}, QWidget* parent = nullptr);
  ~ViewController() override;

  QPushButton* btnExit() const;
  QPushButton* btnNext() const;
  QLineEdit* textFieldBINPath() const;
  QPushButton* btnBrowse() const;
  QPushButton* btnVersion() const;
  // Puts a path into the BIN file field (a dropped file, the file named on the command line).
  void setBinPath(const QString& path);
  // Shown only while two or more docks are attached.
  DockChooser* dockChooser() const { return dockChooser_; }
  ProgressWindowController* progressWindowController() const { return progressWindowController_.get(); }
  SuccessDialog* customerFinishedDialog() const { return customerFinishedDialog_; }
  UpdateState& state();
  // True while a run's worker is still talking to the controller.
  bool updateRunning() const;
  // Before the program exits: stops a run under way (the task in flight finishes; the
  // progress window says so) and waits until it has rebooted the controller, at least
  // `limit` and as long as the task in flight can take.
  bool finishRunBeforeExit(std::chrono::milliseconds limit);
  // Another request to quit while a stop is under way (an exit signal): ends the task's
  // exchange at once.
  void stopAgainIfStopping();
  // Held for the length of each flash (the application passes preventSleep).
  void setKeepAwake(KeepAwake keepAwake);
  void setAccessProbe(AccessProbe probe);

  // What "Quit" of the quit confirmation does: QCoreApplication::exit(0) unless replaced.
  void setQuitAction(std::function<void()> quit);
  void quitApplication();
  // The quit confirmation, window-modal on this window; returns at once.
  void showExitConfirmation();

  // UpdateWindow
  std::string binPathText() override;
  void setExitEnabled(bool enabled) override;
  void setNextEnabled(bool enabled) override;
  void showMessageBox(const std::string& title, const std::string& content) override;
  void showProgressDialog() override;
  void closeProgressDialog() override;
  void dialogErrorStop(const std::string& title, const std::string& message) override;
  void showCustomDialog() override;
  void callbackUpdateProgress(const std::string& title, double progress) override;
  void postToMainThread(std::function<void()> work) override;

 public slots:
  void btnNextClick();
  void btnGetVersion();
  void btnOpenFileSelector();
  void btnExitClick();
  // The success dialog's Confirm: re-enables the buttons, ends the dialog's modal loop, closes it.
  void closeDialog();
  void confirmButtonClicked();

 protected:
  // The close button never closes the main window: it asks whether to quit.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showProgress(double progress);
  void showStopping();
  void enableButtons();
  void centreOnThisWindow(QWidget& window) const;
  void fitToContents();
  QString chooserStartFolder() const;

  std::unique_ptr<Ui::ViewController> form_;
  std::unique_ptr<ProgressWindowController> progressWindowController_;
  QPointer<SuccessDialog> customerFinishedDialog_;
  ProgressReportFilter progressFilter_;
  DockChooser* dockChooser_ = nullptr;  // owned by the form
  std::function<void()> quit_;
  // Declared last so that it goes first: its worker stops reaching this window before the
  // window's parts are destroyed.
  std::unique_ptr<UpdateWorkflow> workflow_;
};

}  // namespace korvane::ui
