#include "ui/progress_window_controller.h"

#include <QCoreApplication>
#include <QWindow>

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
  window_->setWindowTitle(QCoreApplication::translate("ProgressWindow", "Updating dock firmware"));
  window_->setAccessibleName(QCoreApplication::translate("ProgressWindow", "Update progress"));
  window_->setMinimumWidth(440);
  window_->resize(window_->sizeHint().expandedTo(QSize(440, 0)));
  // The window manager's close request counts as asking to stop: offer to quit.
  window_->setCloseRequestHandler([this] { content_->showExitConfirmation(); });
}

void ProgressWindowController::showWindow(QWidget* owner) {
  // A transient child of the main window: where the window manager ignores stay-on-top
  // (Wayland compositors do), it still keeps the progress window above its main window.
  if (owner != nullptr) {
    QWidget* main = owner->window();
    main->winId();
    window_->winId();
    window_->windowHandle()->setTransientParent(main->windowHandle());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void ProgressWindowController::close() { window_->close(); }

void ProgressWindowController::fitContent() {
  // The window's layout keeps the content's last size hint until told that it changed.
  content_->updateGeometry();
  window_->resize(window_->size().expandedTo(window_->sizeHint()));
}

}  // namespace korvane::ui
