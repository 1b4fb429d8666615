#include "ui/view_controller.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <thread>

#include "log/console.h"
#include "log/user_dirs.h"
#include "protocol/tasks.h"
#include "ui/alerts.h"
#include "ui/always_on_top_window.h"
#include "ui/dock_chooser.h"
#include "ui/file_drop.h"
#include "ui/progress_view_controller.h"
#include "ui/progress_window_controller.h"
#include "ui/shown_texts.h"
#include "ui/success_dialog.h"
#include "ui_view_controller.h"
#include "update/update_state.h"
#include "update/update_texts.h"
#include "update/update_workflow.h"

namespace korvane::ui {

ViewController::ViewController(SystemProfileSource profile, QWidget* parent)
    : QMainWindow(parent),
      form_(std::make_unique<Ui::ViewController>()),
      progressWindowController_(std::make_unique<ProgressWindowController>()),
      quit_([] { QCoreApplication::exit(0); }),
      workflow_(std::make_unique<UpdateWorkflow>(*this, std::move(profile))) {
  form_->setupUi(this);
  // The path field's clear button is Qt's, without a name: a screen reader says what it does.
  for (auto* clear : form_->textFieldBINPath->findChildren<QToolButton*>()) {
    clear->setAccessibleName(QCoreApplication::translate("ViewController", "Clear the path"));
  }
  connect(form_->btnNext, &QPushButton::clicked, this, &ViewController::btnNextClick);
  connect(form_->btnExit, &QPushButton::clicked, this, &ViewController::btnExitClick);
  connect(form_->btnBrowse, &QPushButton::clicked, this, &ViewController::btnOpenFileSelector);
  connect(form_->btnVersion, &QPushButton::clicked, this, &ViewController::btnGetVersion);
  // Return in the path field is Next, as the default button promises.
  connect(form_->textFieldBINPath, &QLineEdit::returnPressed, this, &ViewController::btnNextClick);
  progressWindowController_->contentViewController()->setQuitAction([this] { quitApplication(); });
  // A file dropped anywhere on the window, the path field included, becomes the BIN file.
  auto* drops = new FileDropFilter([this](const QString& path) { setBinPath(path); }, this);
  drops->watch(this);
  drops->watch(form_->textFieldBINPath);
  // Below the path row; hidden (no room taken) unless several docks are attached.
  dockChooser_ = new DockChooser(form_->centralView);
  dockChooser_->setBusy([this] { return updateRunning(); });
  form_->mainLayout->insertWidget(form_->mainLayout->indexOf(form_->lblBINPath) + 2, dockChooser_);
  QWidget::setTabOrder(form_->btnBrowse, dockChooser_->comboBox());
  QWidget::setTabOrder(dockChooser_->comboBox(), form_->btnVersion);
  dockChooser_->refresh();
  form_->textFieldBINPath->setFocus();
}

ViewController::~ViewController() {
  // Stop the worker from reaching this window before anything else goes.
  workflow_.reset();
}

QPushButton* ViewController::btnExit() const { return form_->btnExit; }
QPushButton* ViewController::btnNext() const { return form_->btnNext; }
QLineEdit* ViewController::textFieldBINPath() const { return form_->textFieldBINPath; }
QPushButton* ViewController::btnBrowse() const { return form_->btnBrowse; }
QPushButton* ViewController::btnVersion() const { return form_->btnVersion; }
UpdateState& ViewController::state() { return workflow_->state(); }
void ViewController::setKeepAwake(KeepAwake keepAwake) { workflow_->setKeepAwake(std::move(keepAwake)); }

void ViewController::setAccessProbe(AccessProbe probe) { workflow_->setAccessProbe(std::move(probe)); }

bool ViewController::updateRunning() const { return workflow_->runUnderWay(); }

bool ViewController::finishRunBeforeExit(std::chrono::milliseconds limit) {
  if (!workflow_->runUnderWay()) return true;
  workflow_->stopRun();
  showStopping();
  // The run finishes its task and reboots the controller; the windows stay drawn meanwhile, and
  // Abort pressed again (or another exit signal) ends the task's exchange at once.
  ProgressViewController* content = progressWindowController_->contentViewController();
  content->setAbortOverride([this] { workflow_->stopRun(); });
  // The task in flight, then the reboot (its data, its command and its polls).
  // The bound is looked at again while waiting: the task in flight may be a long one that began
  // just as the stop was asked for.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = [&] {
    const auto bound = std::chrono::seconds(workflow_->stopBoundSeconds() + taskTimeBoundSeconds("DSRT"));
    return start + std::max<std::chrono::milliseconds>(limit, bound);
  };
  while (workflow_->runUnderWay() && std::chrono::steady_clock::now() < deadline()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  content->setAbortOverride({});
  return !workflow_->runUnderWay();
}

void ViewController::stopAgainIfStopping() {
  if (workflow_->stopping()) workflow_->stopRun();
}

void ViewController::showStopping() {
  if (!state().isProgressDisplayed()) return;
  const QString status = stoppingText(workflow_->stopBoundSeconds());
  ProgressViewController* content = progressWindowController_->contentViewController();
  content->txtTitle2()->setText(status);
  content->txtTitle2()->setAccessibleName(status);
  progressWindowController_->fitContent();
}

void ViewController::setQuitAction(std::function<void()> quit) { quit_ = std::move(quit); }

void ViewController::quitApplication() {
  if (quit_) quit_();
}

void ViewController::showExitConfirmation() {
  // During a run the question belongs to the progress window, which stays on top: asked on
  // this window it would wait hidden under it and block Abort.
  if (state().isProgressDisplayed()) {
    progressWindowController_->contentViewController()->showExitConfirmation();
    return;
  }
  openQuitConfirmation(this, [this] { quitApplication(); });
}

void ViewController::showEvent(QShowEvent* event) {
  fitToContents();
  QMainWindow::showEvent(event);
}

// A larger desktop font or a longer translation wraps the introduction onto more lines than
// the form's height has room for: the window grows instead of cutting it off.
void ViewController::fitToContents() {
  QWidget* central = form_->centralView;
  const int extra = central->layout()->totalHeightForWidth(central->width()) - central->height();
  if (extra > 0) resize(width(), height() + extra);
}

void ViewController::closeEvent(QCloseEvent* event) {
  event->ignore();
  showExitConfirmation();
}

void ViewController::btnNextClick() {
  dockChooser_->rememberRunDock(dockChooser_->chosenDock());
  workflow_->setChosenDock(dockChooser_->chosenDock());
  workflow_->processFirmwareUpdate(false);
}

void ViewController::btnGetVersion() {
  dockChooser_->rememberRunDock(dockChooser_->chosenDock());
  workflow_->setChosenDock(dockChooser_->chosenDock());
  workflow_->processFirmwareUpdate(true);
}

void ViewController::btnExitClick() {
  systemLog("Exit Click");
  showExitConfirmation();
}

void ViewController::setBinPath(const QString& path) { form_->textFieldBINPath->setText(path); }

// The folder of the file in the path field; else Downloads, where browsers save firmware;
// else the home folder.
QString ViewController::chooserStartFolder() const {
  const QFileInfo current(form_->textFieldBINPath->text());
  if (!current.filePath().isEmpty() && current.absoluteDir().exists()) return current.absolutePath();
  const auto downloads = userDownloadsDir();
  if (downloads && QFileInfo(QString::fromStdString(downloads->string())).isDir()) {
    return QString::fromStdString(downloads->string());
  }
  return QDir::homePath();
}

namespace {

// The file chooser was laid out for English; German and French column titles and file types
// are longer. A translated window gives it more width, lets the columns take what their texts
// need, and keeps the places on the left readable.
void fitTranslatedPanel(QFileDialog& panel) {
  panel.resize(panel.sizeHint().expandedTo(QSize(820, 440)));
  if (auto* files = panel.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  if (auto* places = panel.findChild<QListView*>(QStringLiteral("sidebar"))) {
    places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8);
  }
}

}  // namespace

void ViewController::btnOpenFileSelector() {
  QFileDialog panel(this, QCoreApplication::translate("ViewController", "Choose a BIN file to update."));
  panel.setObjectName(QStringLiteral("openPanel"));
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  // Any file may be chosen: the BIN filter is offered, but the panel opens on all files.
  const QString allFiles = QCoreApplication::translate("ViewController", "All files (*)");
  panel.setNameFilters({QCoreApplication::translate("ViewController", "BIN files (*.bin)"), allFiles});
  panel.selectNameFilter(allFiles);
  panel.setDirectory(chooserStartFolder());
  if (windowTranslated()) fitTranslatedPanel(panel);
  panel.setWindowModality(Qt::ApplicationModal);
  if (panel.exec() != QDialog::Accepted) return;
  const QStringList chosen = panel.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return;
  setBinPath(QDir::toNativeSeparators(chosen.front()));
}

std::string ViewController::binPathText() { return form_->textFieldBINPath->text().toStdString(); }

void ViewController::setExitEnabled(bool enabled) { form_->btnExit->setEnabled(enabled); }

void ViewController::setNextEnabled(bool enabled) {
  form_->btnNext->setEnabled(enabled);
  // The version query is a run of its own: not while another run holds the dock.
  form_->btnVersion->setEnabled(enabled);
}

void ViewController::enableButtons() {
  setExitEnabled(true);
  setNextEnabled(true);
}

void ViewController::showMessageBox(const std::string& title, const std::string& content) {
  runMessageBox(this, title, content);
}

void ViewController::centreOnThisWindow(QWidget& window) const {
  const QRect main = frameGeometry();
  const QSize size = window.frameGeometry().size();
  QPoint origin(main.center().x() - size.width() / 2, main.center().y() - size.height() / 2);
  // A main window near the edge of the screen must not push the dialog partly off it.
  if (const QScreen* display = screen()) {
    const QRect room = display->availableGeometry();
    origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    origin.setY(std::clamp(origin.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
  }
  window.move(origin);
}

void ViewController::showProgressDialog() {
  // The first report of the new run must reach the window even if it shows what the last
  // run ended with.
  progressFilter_.forget();
  state().setProgressDisplayed(true);
  ProgressViewController* content = progressWindowController_->contentViewController();
  content->progressBar()->setValue(0);
  progressWindowController_->showWindow(this);
  centreOnThisWindow(*progressWindowController_->window());
}

void ViewController::closeProgressDialog() {
  if (!state().isProgressDisplayed()) return;
  // A quit confirmation still open on the progress window goes with it: the run it asked
  // about is over.
  for (QMessageBox* box : progressWindowController_->window()->findChildren<QMessageBox*>()) box->close();
  progressWindowController_->close();
  state().setProgressDisplayed(false);
}

void ViewController::callbackUpdateProgress(const std::string& /*title*/, double progress) {
  if (!state().isProgressDisplayed()) return;
  if (!progressFilter_.changesDisplay(progress)) return;
  QMetaObject::invokeMethod(
      this, [this, progress] { showProgress(progress); }, Qt::QueuedConnection);
}

void ViewController::showProgress(double progress) {
  ProgressViewController* content = progressWindowController_->contentViewController();
  content->progressBar()->setValue(progressBarValue(progress));
  const QString status = statusLineText(state().strVersion(), progress);
  content->txtTitle2()->setText(status);
  content->txtTitle2()->setAccessibleName(status);
  progressWindowController_->fitContent();
}

void ViewController::postToMainThread(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void ViewController::dialogErrorStop(const std::string& title, const std::string& message) {
  closeProgressDialog();
  // With several docks attached, a version says which dock it is of.
  QString dock;
  if (message.starts_with(update_texts::kCurrentVersionPrefix)) dock = dockChooser_->runDockName().value_or(QString());
  openWarningAlert(
      this, title, message,
      [this] {
        systemLog("OK pressed");
        enableButtons();
      },
      dock);
}

void ViewController::showCustomDialog() {
  if (customerFinishedDialog_) customerFinishedDialog_->deleteLater();
  auto* dialog = new SuccessDialog(this);
  customerFinishedDialog_ = dialog;
  connect(dialog, &SuccessDialog::confirmClicked, this, &ViewController::closeDialog);
  centreOnThisWindow(*dialog);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->exec();
}

void ViewController::closeDialog() {
  enableButtons();
  if (customerFinishedDialog_) customerFinishedDialog_->finish();
}

void ViewController::confirmButtonClicked() {
  systemLog("confirm button clicked");
  enableButtons();
  if (customerFinishedDialog_) customerFinishedDialog_->finish();
}

}  // namespace korvane::ui
