// "Check for Updates…": the dock's version beside the catalog's newest firmware and its
// notes; "Download" fetches that firmware (with progress), checks it, keeps it in the cache
// and puts its path into the window's BIN field, so that Next installs it as any BIN file.
// The catalog, the version read and the download run on threads of their own; the GUI thread
// never waits for the network or the dock. Without a catalog the dialog says how to set one.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "catalog/update_check.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvane::ui {

class ViewController;

class UpdateCheckDialog : public QDialog {
  Q_OBJECT

 public:
  // `running` counts the dialogs' threads still at work (the application waits for them,
  // briefly, before it exits).
  UpdateCheckDialog(ViewController& window, std::shared_ptr<std::atomic<int>> running);
  ~UpdateCheckDialog() override;

  QLabel* dockLabel() const { return dockLabel_; }
  QLabel* catalogLabel() const { return catalogLabel_; }
  QLabel* verdictLabel() const { return verdictLabel_; }
  QPlainTextEdit* notes() const { return notes_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* downloadButton() const { return download_; }
  // Stops the catalog fetch and the download (within about a second); closing does too.
  void stopWork();
  // True once the catalog has been asked (whatever it answered).
  bool checked() const { return check_ != nullptr; }

 private:
  struct Shared;

  void startCheck();
  void showCheck(std::shared_ptr<const UpdateCheck> check, std::optional<std::string> dockVersion);
  void startDownload();
  void showProgress(int percent);
  void downloadEnded(const std::string& path, const std::string& problem);

  ViewController& window_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<const UpdateCheck> check_;
  QLabel* dockLabel_;
  QLabel* catalogLabel_;
  QLabel* verdictLabel_;
  QPlainTextEdit* notes_;
  QProgressBar* progress_;
  QPushButton* download_;
};

}  // namespace korvane::ui
