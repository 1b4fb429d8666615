// Owns the progress window (an AlwaysOnTopWindow holding a ProgressViewController). Created
// once by the main window and reused for every run: showWindow() shows it, close() hides it.
#pragma once

#include <QObject>

class QWidget;

#include <memory>

namespace korvane::ui {

class AlwaysOnTopWindow;
class ProgressViewController;

class ProgressWindowController : public QObject {
  Q_OBJECT

 public:
  explicit ProgressWindowController(QObject* parent = nullptr);
  ~ProgressWindowController() override;

  AlwaysOnTopWindow* window() const { return window_.get(); }
  ProgressViewController* contentViewController() const { return content_; }

  // Shows the window above `owner` (the main window), as its transient child.
  void showWindow(QWidget* owner = nullptr);
  void close();
  // Widens the window when the status line has grown past it (a large font, a long version).
  void fitContent();

 private:
  void windowDidLoad();

  std::unique_ptr<AlwaysOnTopWindow> window_;
  ProgressViewController* content_ = nullptr;  // owned by window_
};

}  // namespace korvane::ui
