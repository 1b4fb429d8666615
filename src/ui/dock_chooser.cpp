/*
 * Keeps the dock chooser in step with the driver's attached controllers. A one-second timer calls
 * refresh, which sorts the devices by location and rebuilds the entries only when the set of ids
 * has changed and no run is busy. rebuild keeps a sensible entry chosen, fills the combo box and
 * its table view, and starts readVersions. readVersions uses a detached thread that posts each
 * result back to versionRead on the GUI thread. generation_ ties those results to the list they
 * were read for, and pendingReads_ counts the ones still outstanding.
 */
#include "ui/dock_chooser.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <thread>

#include "log/plain_text.h"
#include "update/controller_steps.h"
#include "usb/driver.h"

namespace korvane::ui {
namespace {

constexpr int kRefreshMilliseconds = 1000;

// The columns of the list: the whole entry (shown in the closed box), then one per field.
enum Column { kEntry, kLocation, kSerial, kVersion, kColumns };

// An empty location shows as "?" and an empty serial (below) as "-", so no field of an entry is
// ever blank.
QString locationText(const USBDevice& device) {
  return QString::fromStdString(device.location.empty() ? std::string("?") : oneLineText(device.location));
}

QString serialText(const USBDevice& device) {
  return QString::fromStdString(device.serial.empty() ? std::string("-") : oneLineText(device.serial));
}

// The closed box shows this single line with fields three spaces apart, e.g. "1-3   KVSIM0003   …"
// until the version arrives.
QString entryText(const USBDevice& device, const std::string& version) {
  return locationText(device) + QStringLiteral("   ") + serialText(device) + QStringLiteral("   ") +
         QString::fromStdString(version);
}

// The open list: a table with headings, without the whole-entry column.
QTreeView* listView(QStandardItemModel* model, QWidget* parent) {
  // The first heading is empty because that column holds the whole-entry text, which the
  // constructor hides in the open list.
  model->setHorizontalHeaderLabels({QString(), QCoreApplication::translate("DockChooser", "Location"),
                                    QCoreApplication::translate("DockChooser", "Serial number"),
                                    QCoreApplication::translate("DockChooser", "Version")});
  auto* view = new QTreeView(parent);
  view->setObjectName(QStringLiteral("dockList"));
  view->setRootIsDecorated(false);
  view->setAllColumnsShowFocus(true);
  view->setUniformRowHeights(true);
  view->header()->setStretchLastSection(true);
  view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return view;
}

// What the chooser shows for one dock's version read.
std::string shownVersion(const HeldVersionRead& read) {
  // A dock held by another program shows its holder instead of a version. For example, program
  // "flasher" with pid 42 gives "busy (flasher 42)", while an empty program name with pid 0 gives
  // "busy (another program)".
  if (read.holder) {
    std::string who = read.holder->program.empty() ? std::string("another program") : oneLineText(read.holder->program);
    if (read.holder->pid > 0) who += " " + std::to_string(read.holder->pid);
    return "busy (" + who + ")";
  }
  // A read that returned no version shows "?".
  return read.version.value_or("?");
}

// The sort is stable, so devices with equal locations keep the driver's order. The comparison is
// on the plain strings, so "1-10" sorts before "1-2".
std::vector<USBDevice> inBusOrder(std::vector<USBDevice> devices) {
  std::stable_sort(devices.begin(), devices.end(),
                   [](const USBDevice& a, const USBDevice& b) { return a.location < b.location; });
  return devices;
}

}  // namespace

DockChooser::DockChooser(QWidget* parent) : QWidget(parent), combo_(new QComboBox(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("dockChooser"));
  combo_->setObjectName(QStringLiteral("comboDock"));
  combo_->setAccessibleName(QCoreApplication::translate("DockChooser", "Dock"));
  // The model has one column per Column value and belongs to the combo box. The closed box shows
  // the combo's model column, which defaults to 0, i.e. kEntry.
  auto* model = new QStandardItemModel(0, kColumns, combo_);
  auto* view = listView(model, combo_);
  combo_->setModel(model);
  combo_->setView(view);
  view->setColumnHidden(kEntry, true);
  view->setHeaderHidden(false);
  auto* label = new QLabel(QCoreApplication::translate("DockChooser", "Dock:"), this);
  label->setObjectName(QStringLiteral("labelDock"));
  label->setAccessibleName(label->text());
  label->setBuddy(combo_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label);
  row->addWidget(combo_, 1);
  // Starts hidden until a refresh finds two or more docks. The first timer tick comes one second
  // later, since nothing calls refresh here.
  showEntries(false);
  connect(timer_, &QTimer::timeout, this, &DockChooser::refresh);
  timer_->start(kRefreshMilliseconds);
}

std::optional<std::uint64_t> DockChooser::chosenDock() const {
  // While hidden, the combo box holds no entries, since rebuild cleared it and added none, so the
  // id comes from attached_ instead.
  if (isHidden()) {
    // One dock left (the other one unplugged): that one, not the driver's current device.
    if (attached_.size() == 1) return attached_.front().id;
    return std::nullopt;
  }
  if (combo_->currentIndex() < 0) return std::nullopt;
  // The item data is the device id that rebuild stored as a qulonglong.
  return combo_->currentData().toULongLong();
}

// The location is taken from the current device list only. An id that is not attached, or one
// whose location is empty, leaves runDockLocation_ unset, so idToChoose cannot bring that dock
// back later.
void DockChooser::rememberRunDock(std::optional<std::uint64_t> id) {
  runDockId_ = id;
  runDockLocation_.reset();
  for (const auto& device : attached_) {
    if (id && device.id == *id && !device.location.empty()) runDockLocation_ = device.location;
  }
}

std::optional<QString> DockChooser::runDockName() const {
  // There is no name with fewer than two docks, with no remembered run, or when the run's dock has
  // left the list.
  if (attached_.size() < 2 || !runDockId_) return std::nullopt;
  for (const auto& device : attached_) {
    if (device.id != *runDockId_) continue;
    return QCoreApplication::translate("DockChooser", "Dock: %1 (%2)").arg(locationText(device), serialText(device));
  }
  return std::nullopt;
}

void DockChooser::refresh() {
  const auto driver = global_driver.load();
  const auto devices = inBusOrder(driver ? driver->attachedDevices() : std::vector<USBDevice>{});
  std::vector<std::uint64_t> ids;
  for (const auto& device : devices) ids.push_back(device.id);
  // Only ids are compared, so a change in another field of a device with the same id does not
  // rebuild the list.
  if (ids == shownIds_) return;
  // shownIds_ is left as it was, so the first tick after the run sees the difference again and
  // rebuilds.
  if (busy_ && busy_()) return;  // looked at again once the run is over
  shownIds_ = ids;
  rebuild(devices);
}

// The entry to choose in a new list of docks: the one chosen before while it is there; the
// last run's dock back after its reboot; else the first.
std::optional<std::uint64_t> DockChooser::idToChoose(const std::vector<USBDevice>& devices) const {
  const auto previous = chosenDock();
  const auto present = [&](std::uint64_t id) {
    return std::any_of(devices.begin(), devices.end(), [&](const USBDevice& d) { return d.id == id; });
  };
  // The run's dock counts as the user's choice when nothing was chosen or when the previous choice
  // is the run's id.
  const bool choseTheRunDock = !previous || previous == runDockId_;
  // Example: the run's dock at "1-3" reboots and returns under a new id. The old id is no longer
  // present, so the device now at "1-3" is chosen. A different dock the user picked that is still
  // present wins instead, at the next check.
  if (runDockLocation_ && choseTheRunDock && !(previous && present(*previous))) {
    for (const auto& device : devices) {
      if (device.location == *runDockLocation_) return device.id;
    }
  }
  if (previous && present(*previous)) return previous;
  if (devices.empty()) return std::nullopt;
  return devices.front().id;
}

void DockChooser::rebuild(const std::vector<USBDevice>& devices) {
  // Must run before attached_ is replaced, because chosenDock reads the old attached_ and the old
  // combo selection.
  const auto choose = idToChoose(devices);
  attached_ = devices;
  // Bumping the counter makes versionRead drop any results still queued for the previous list.
  ++generation_;
  combo_->clear();
  // With zero or one dock, no entries are made and no reads start. pendingReads_ is reset so that
  // versionsRead reports true.
  if (devices.size() < 2) {
    pendingReads_ = 0;
    showEntries(false);
    return;
  }
  auto* model = static_cast<QStandardItemModel*>(combo_->model());
  for (const auto& device : devices) {
    // The text shows "…" in place of the version. The id stored as data is what chosenDock and
    // findData look up.
    combo_->addItem(entryText(device, "\u2026"), QVariant::fromValue<qulonglong>(device.id));
    const int row = combo_->count() - 1;
    model->setItem(row, kLocation, new QStandardItem(locationText(device)));
    model->setItem(row, kSerial, new QStandardItem(serialText(device)));
    model->setItem(row, kVersion, new QStandardItem(QStringLiteral("\u2026")));
    if (choose && *choose == device.id) combo_->setCurrentIndex(row);
  }
  showEntries(true);
  readVersions(devices);
}

// One thread reads every dock's version in turn, each while holding that dock; the results
// come back to the GUI thread, which drops them if the chooser is gone or the list changed.
void DockChooser::readVersions(const std::vector<USBDevice>& devices) {
  const auto driver = global_driver.load();
  if (!driver) return;
  pendingReads_ = static_cast<int>(devices.size());
  QPointer<DockChooser> self(this);
  // The thread gets its own copies of the device list and the generation, plus the driver as
  // loaded. Because it is detached, nothing waits for it and it may outlive the chooser, which is
  // why self is checked when each result arrives.
  std::thread([self, driver, devices, generation = generation_] {
    for (const auto& device : devices) {
      const auto link = bindController(*driver, device.id);
      // A dock that cannot be bound shows "?" and is not read.
      const std::string shown = link ? shownVersion(readVersionHoldingDock(*link)) : std::string("?");
      // Queued to qApp, so the lambda runs on the GUI thread. The QPointer is tested there, where
      // the chooser cannot be deleted in between.
      QMetaObject::invokeMethod(
          qApp,
          [self, generation, id = device.id, shown] {
            if (self) self->versionRead(generation, id, shown);
          },
          Qt::QueuedConnection);
    }
  }).detach();
}

void DockChooser::versionRead(unsigned generation, std::uint64_t id, const std::string& shown) {
  // A stale result returns before the decrement, so pendingReads_ counts results for the current
  // list only.
  if (generation != generation_) return;
  --pendingReads_;
  for (const auto& device : attached_) {
    if (device.id != id) continue;
    // The row is looked up by id rather than by list position, and a missing row is skipped.
    const int index = combo_->findData(QVariant::fromValue<qulonglong>(id));
    if (index >= 0) {
      combo_->setItemText(index, entryText(device, shown));
      static_cast<QStandardItemModel*>(combo_->model())
          ->setItem(index, kVersion, new QStandardItem(QString::fromStdString(shown)));
    }
  }
}

void DockChooser::showEntries(bool shown) {
  // Hidden, it is not in the window's tab order either: the window is exactly as without it.
  combo_->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
  setVisible(shown);
}

}  // namespace korvane::ui
