#include "ui/dock_chooser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "log/plain_text.h"
#include "update/controller_steps.h"
#include "usb/driver.h"

namespace korvane::ui {
namespace {

constexpr int kRefreshMilliseconds = 1000;

QString entryText(const USBDevice& device, const std::optional<std::string>& version) {
  const QString location =
      QString::fromStdString(device.location.empty() ? std::string("?") : oneLineText(device.location));
  const QString serial = QString::fromStdString(device.serial.empty() ? std::string("-") : oneLineText(device.serial));
  const QString shownVersion = QString::fromStdString(version.value_or("?"));
  return location + QStringLiteral("   ") + serial + QStringLiteral("   ") + shownVersion;
}

}  // namespace

DockChooser::DockChooser(QWidget* parent) : QWidget(parent), combo_(new QComboBox(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("dockChooser"));
  combo_->setObjectName(QStringLiteral("comboDock"));
  combo_->setAccessibleName(QCoreApplication::translate("DockChooser", "Dock"));
  auto* label = new QLabel(QCoreApplication::translate("DockChooser", "Dock:"), this);
  label->setBuddy(combo_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label);
  row->addWidget(combo_, 1);
  showEntries(false);
  connect(timer_, &QTimer::timeout, this, &DockChooser::refresh);
  timer_->start(kRefreshMilliseconds);
}

std::optional<std::uint64_t> DockChooser::chosenDock() const {
  if (isHidden() || combo_->currentIndex() < 0) return std::nullopt;
  return combo_->currentData().toULongLong();
}

void DockChooser::refresh() {
  const auto driver = global_driver.load();
  const auto devices = driver ? driver->attachedDevices() : std::vector<USBDevice>{};
  std::vector<std::uint64_t> ids;
  for (const auto& device : devices) ids.push_back(device.id);
  if (ids == shownIds_) return;
  if (busy_ && busy_()) return;  // looked at again once the run is over
  shownIds_ = ids;
  const auto previous = chosenDock();
  combo_->clear();
  if (devices.size() < 2) {
    showEntries(false);
    return;
  }
  for (const auto& device : devices) {
    const auto link = bindController(*driver, device.id);
    const auto version = link ? readControllerVersion(*link) : std::nullopt;
    combo_->addItem(entryText(device, version), QVariant::fromValue<qulonglong>(device.id));
    if (previous && *previous == device.id) combo_->setCurrentIndex(combo_->count() - 1);
  }
  showEntries(true);
}

void DockChooser::showEntries(bool shown) {
  // Hidden, it is not in the window's tab order either: the window is exactly as without it.
  combo_->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
  setVisible(shown);
}

}  // namespace korvane::ui
