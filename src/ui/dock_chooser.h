// The "Dock:" chooser of the main window. It shows itself only while two or more
// controllers are attached, one entry per dock (location, serial, version); with one dock
// or none it stays hidden and takes no room, so the window is exactly as it always was.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QTimer;

namespace korvane::ui {

class DockChooser : public QWidget {
  Q_OBJECT

 public:
  explicit DockChooser(QWidget* parent = nullptr);

  // Asked before the entries are rebuilt: while it says true (a run is under way) no
  // version is read, since the run's dock must not see other traffic.
  void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }

  // The chosen dock's ID; none while the chooser is hidden.
  std::optional<std::uint64_t> chosenDock() const;

  // Looks at the attached controllers again (also done every second).
  void refresh();

  QComboBox* comboBox() const { return combo_; }

 private:
  void showEntries(bool shown);

  QComboBox* combo_;
  QTimer* timer_;
  std::function<bool()> busy_;
  std::vector<std::uint64_t> shownIds_;
};

}  // namespace korvane::ui
