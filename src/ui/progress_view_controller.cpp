#include "ui/progress_view_controller.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "log/console.h"
#include "log/file_append.h"
#include "log/protocol_log.h"
#include "log/timestamp.h"
#include "ui/alerts.h"
#include "ui/window_placement.h"
#include "ui_progress_view_controller.h"

namespace korvane::ui {
namespace {

// Straight into the protocol log, with no console line; a line that cannot be written is lost
// without a message, as every log line is.
void appendAbortLine() {
  if (const auto path = protocolLogPath()) {
    (void)appendLineToFile(*path, logLine("Abort button clicked"));
  }
}

}  // namespace

ProgressViewController::ProgressViewController(QWidget* parent)
    : QWidget(parent), form_(std::make_unique<Ui::ProgressViewController>()), quit_([] { QCoreApplication::exit(0); }) {
  form_->setupUi(this);
  // The bar writes its percent as the status line does in the window's language.
  form_->progressBar->setFormat(QCoreApplication::translate(
      "ProgressWindow", "%p%", "The progress bar's text: %p is the whole percent; write the sign as the status line"));
  connect(form_->btnAbort, &QPushButton::clicked, this, &ProgressViewController::abortClicked);
}

ProgressViewController::~ProgressViewController() = default;

QLabel* ProgressViewController::txtTitle1() const { return form_->txtTitle1; }
QLabel* ProgressViewController::txtTitle2() const { return form_->txtTitle2; }
QProgressBar* ProgressViewController::progressBar() const { return form_->progressBar; }
QPushButton* ProgressViewController::btnAbort() const { return form_->btnAbort; }

void ProgressViewController::setQuitAction(std::function<void()> quit) { quit_ = std::move(quit); }

void ProgressViewController::abortClicked() {
  systemLog("Abort button clicked");
  appendAbortLine();
  if (abortOverride_) {
    abortOverride_();
    return;
  }
  showExitConfirmation();
}

void ProgressViewController::setAbortOverride(std::function<void()> abort) { abortOverride_ = std::move(abort); }

void ProgressViewController::showExitConfirmation() {
  placeBesideAnchor(openQuitConfirmation(window(), quit_), window());
}

}  // namespace korvane::ui
