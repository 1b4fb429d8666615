#include "ui/always_on_top_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace korvane::ui {

AlwaysOnTopWindow::AlwaysOnTopWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ProgressWindow"));
  // Tool windows are hidden while the application is inactive on some platforms; not this one.
  setAttribute(Qt::WA_MacAlwaysShowToolWindow);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void AlwaysOnTopWindow::setContent(QWidget* content) {
  content->setParent(this);
  layout()->addWidget(content);
}

void AlwaysOnTopWindow::setCloseRequestHandler(std::function<void()> handler) { closeRequested_ = std::move(handler); }

void AlwaysOnTopWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Let the window manager move the window where it can; otherwise follow the mouse ourselves.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AlwaysOnTopWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - dragOffset_);
}

void AlwaysOnTopWindow::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void AlwaysOnTopWindow::closeEvent(QCloseEvent* event) {
  if (event->spontaneous()) {
    event->ignore();
    if (closeRequested_) closeRequested_();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace korvane::ui
