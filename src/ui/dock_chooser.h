// The "Dock:" chooser of the main window. It shows itself only while two or more
// controllers are attached, one entry per dock in bus order (location, serial, version); with
// one dock or none it stays hidden and takes no room. The versions are read on a thread of
// their own, each while holding that dock's exclusion: the GUI thread never waits on a dock,
// and a dock that another program holds is shown as busy, never read.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/usb_types.h"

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

  // The dock the next run uses: the chosen entry, or the one dock left when the chooser is
  // hidden; none when no dock is attached.
  std::optional<std::uint64_t> chosenDock() const;
  // The dock a run is about to update: chosen again when it comes back after its reboot (a
  // new attachment at the same place), unless the user chose another meanwhile.
  void rememberRunDock(std::optional<std::uint64_t> id);
  // "Dock: 1-3 (KVSIM0003)" for the last run's dock while several docks are attached (one
  // alone needs no name).
  std::optional<QString> runDockName() const;

  // Looks at the attached controllers again (also done every second).
  void refresh();
  // True once the versions of the entries shown have been read (or found busy).
  bool versionsRead() const { return pendingReads_ == 0; }

  QComboBox* comboBox() const { return combo_; }

 private:
  void showEntries(bool shown);
  void rebuild(const std::vector<USBDevice>& devices);
  std::optional<std::uint64_t> idToChoose(const std::vector<USBDevice>& devices) const;
  void readVersions(const std::vector<USBDevice>& devices);
  void versionRead(unsigned generation, std::uint64_t id, const std::string& shown);

  QComboBox* combo_;
  QTimer* timer_;
  std::function<bool()> busy_;
  std::vector<std::uint64_t> shownIds_;
  std::vector<USBDevice> attached_;
  std::optional<std::string> runDockLocation_;  // where the dock of the last run sits
  std::optional<std::uint64_t> runDockId_;
  unsigned generation_ = 0;  // versions read for an older list of docks are dropped
  int pendingReads_ = 0;
};

}  // namespace korvane::ui
