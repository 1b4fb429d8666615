// The progress window's content: the warning line, the status line, the bar and the abort
// control. Abort does not stop the update: it records the abort in the protocol log and offers
// to quit the application (which stops the run at its next task boundary). Pressed again while
// that stop is under way, it ends the run at once (after the register block in flight).
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressViewController;
}

namespace korvane::ui {

class ProgressViewController : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressViewController(QWidget* parent = nullptr);
  ~ProgressViewController() override;

  QLabel* txtTitle1() const;
  QLabel* txtTitle2() const;
  QProgressBar* progressBar() const;
  QPushButton* btnAbort() const;

  // What "Quit" in the quit confirmation does (ends the application unless replaced).
  void setQuitAction(std::function<void()> quit);

  // The quit confirmation, window-modal on the progress window.
  void showExitConfirmation();

  // While set (a stop is under way), Abort asks nothing: it does this (stops at once).
  void setAbortOverride(std::function<void()> abort);

 public slots:
  void abortClicked();

 private:
  std::unique_ptr<Ui::ProgressViewController> form_;
  std::function<void()> quit_;
  std::function<void()> abortOverride_;
};

}  // namespace korvane::ui
