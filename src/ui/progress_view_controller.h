// The progress window's content: the warning line, the status line, the bar and the abort
// control. Abort does not stop the update: it records the abort in the protocol log and offers
// to quit the application.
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

 public slots:
  void abortClicked();

 private:
  std::unique_ptr<Ui::ProgressViewController> form_;
  std::function<void()> quit_;
};

}  // namespace korvane::ui
