#include "ui/progress_window_controller.h"

#include "ui/always_on_top_window.h"
#include "ui/progress_view_controller.h"

namespace korvane::ui {

ProgressWindowController::ProgressWindowController(QObject* parent)
    : QObject(parent), window_(std::make_unique<AlwaysOnTopWindow>()), content_(new ProgressViewController) {
  window_->setContent(content_);
  windowDidLoad();
}

ProgressWindowController::~ProgressWindowController() = default;

void ProgressWindowController::windowDidLoad() {
  window_->setWindowTitle(QStringLiteral("Updating dock firmware"));
  window_->setAccessibleName(QStringLiteral("Update progress"));
  window_->setMinimumWidth(440);
  window_->resize(window_->sizeHint().expandedTo(QSize(440, 0)));
  // The window manager's close request counts as asking to stop: offer to quit.
  window_->setCloseRequestHandler([this] { content_->showExitConfirmation(); });
}

void ProgressWindowController::showWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void ProgressWindowController::close() { window_->close(); }

}  // namespace korvane::ui
