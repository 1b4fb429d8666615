// The progress window's frame: a floating tool window that stays above the application's
// other windows, stays visible while another application is active, can take keyboard focus
// for its abort control, and can be moved by dragging its background. It is never the
// application's main window: the windows of the update are placed against ViewController.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

namespace korvane::ui {

class AlwaysOnTopWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AlwaysOnTopWindow(QWidget* parent = nullptr);

  // Sets the window's only child, filling it.
  void setContent(QWidget* content);
  // Called when the window manager asks to close the window; the window stays open.
  void setCloseRequestHandler(std::function<void()> handler);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> closeRequested_;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace korvane::ui
