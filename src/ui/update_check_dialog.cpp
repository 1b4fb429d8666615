/*
 * Shows the chosen dock's version beside the catalog's newest firmware, and downloads that
 * firmware when asked. Each piece of slow work runs on a detached thread and posts its result to
 * qApp as a queued call, which reaches the dialog only if a QPointer says it still exists.
 * startCheck feeds showCheck, which enables Download. startDownload reports changed percentages
 * through showProgress and ends in downloadEnded, which either shows the problem or fills the
 * window's BIN field and accepts. Shared carries the closed flag that the threads poll to stop,
 * and the running counter that AtWork raises for each thread.
 */
#include "ui/update_check_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

#include "log/console.h"
#include "log/plain_text.h"
#include "ui/dock_chooser.h"
#include "ui/view_controller.h"
#include "update/controller_steps.h"
#include "usb/driver.h"

namespace korvane::ui {
namespace {

QString plain(const std::string& text) { return QString::fromStdString(oneLineText(text)); }

QLabel* wrappedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // versions, addresses and notes come from outside
  label->setWordWrap(true);
  return label;
}

// The version of the dock the window would update, read while holding it; nothing when no
// dock is attached or it cannot be read now.
std::optional<std::string> readDockVersion(std::optional<std::uint64_t> dock) {
  const auto driver = global_driver.load();
  if (!driver || !dock) return std::nullopt;
  const auto link = bindController(*driver, *dock);
  if (!link) return std::nullopt;
  return readVersionHoldingDock(*link).version;
}

}  // namespace

// What the threads share with the dialog: the threads may outlive it, and stop a download
// once it is gone.
struct UpdateCheckDialog::Shared {
  // Set only by stopWork, which the destructor also calls; the check's and the download's
  // callbacks answer with its negation.
  std::atomic<bool> closed{false};
  // The application's counter, shared with every thread through AtWork.
  std::shared_ptr<std::atomic<int>> running;
};

namespace {

// Counts a thread of the dialog as at work while it lives.
class AtWork {
 public:
  // The thread lambdas hold each AtWork in a shared_ptr, so the count drops only when the lambda
  // is destroyed; copying is forbidden so that each object counts once.
  explicit AtWork(std::shared_ptr<std::atomic<int>> running) : running_(std::move(running)) { ++*running_; }
  ~AtWork() { --*running_; }
  AtWork(const AtWork&) = delete;
  AtWork& operator=(const AtWork&) = delete;

 private:
  std::shared_ptr<std::atomic<int>> running_;
};

}  // namespace

UpdateCheckDialog::UpdateCheckDialog(ViewController& window, std::shared_ptr<std::atomic<int>> running)
    : QDialog(&window), window_(window), shared_(std::make_shared<Shared>()) {
  // Without a counter from the caller, a private one lets AtWork always have a counter to change.
  shared_->running = running ? std::move(running) : std::make_shared<std::atomic<int>>(0);
  setObjectName(QStringLiteral("updateCheckDialog"));
  setWindowTitle(QCoreApplication::translate("UpdateCheckDialog", "Check for Updates"));
  // Closing deletes the dialog, but the threads keep Shared alive through their own copies of
  // shared_.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  dockLabel_ = wrappedLabel(this, "dockVersion");
  catalogLabel_ = wrappedLabel(this, "catalogVersion");
  verdictLabel_ = wrappedLabel(this, "verdict");
  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName(QStringLiteral("releaseNotes"));
  notes_->setReadOnly(true);
  notes_->setAccessibleName(QCoreApplication::translate("UpdateCheckDialog", "Release notes"));
  notes_->hide();
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("downloadProgress"));
  progress_->setAccessibleName(QCoreApplication::translate("UpdateCheckDialog", "Download progress"));
  progress_->hide();
  auto* buttons = new QDialogButtonBox(this);
  download_ =
      buttons->addButton(QCoreApplication::translate("UpdateCheckDialog", "Download"), QDialogButtonBox::AcceptRole);
  // Stays off until showCheck has an answer from the catalog.
  download_->setEnabled(false);
  buttons->addButton(QDialogButtonBox::Close)->setText(QCoreApplication::translate("UpdateCheckDialog", "Close"));
  connect(download_, &QPushButton::clicked, this, &UpdateCheckDialog::startDownload);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QWidget* part :
       {static_cast<QWidget*>(dockLabel_), static_cast<QWidget*>(catalogLabel_), static_cast<QWidget*>(notes_),
        static_cast<QWidget*>(verdictLabel_), static_cast<QWidget*>(progress_), static_cast<QWidget*>(buttons)}) {
    layout->addWidget(part);
  }
  // Room for about sixty characters of the current font.
  setMinimumWidth(fontMetrics().averageCharWidth() * 60);
  catalogLabel_->setText(QCoreApplication::translate("UpdateCheckDialog", "Checking the firmware catalog..."));
  startCheck();
}

UpdateCheckDialog::~UpdateCheckDialog() { stopWork(); }

void UpdateCheckDialog::stopWork() { shared_->closed = true; }

void UpdateCheckDialog::startCheck() {
  systemLog("Checking the firmware catalog");
  // No version read while an update runs: the run's dock must see no other traffic.
  const auto dock = window_.updateRunning() ? std::nullopt : window_.dockChooser()->chosenDock();
  QPointer<UpdateCheckDialog> self(this);
  // The AtWork is built when the lambda is, on the GUI thread, so the counter is up before the
  // thread starts.
  std::thread([self, dock, shared = shared_, atWork = std::make_shared<AtWork>(shared_->running)] {
    auto check = std::make_shared<const UpdateCheck>(checkForUpdates([shared] { return !shared->closed.load(); }));
    auto version = readDockVersion(dock);
    // Queued to qApp rather than to the dialog, which the thread may outlive; self is checked only
    // on the GUI thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, check, version] {
          if (self) self->showCheck(check, version);
        },
        Qt::QueuedConnection);
  }).detach();
}

void UpdateCheckDialog::showCheck(std::shared_ptr<const UpdateCheck> check, std::optional<std::string> dockVersion) {
  check_ = std::move(check);
  dockLabel_->setText(
      dockVersion ? QCoreApplication::translate("UpdateCheckDialog", "Your dock: version %1").arg(plain(*dockVersion))
                  : QCoreApplication::translate("UpdateCheckDialog",
                                                "Your dock: its version cannot be read now (no dock, or it is busy)."));
  // Even here check_ is set, so checked() is true, yet Download stays disabled.
  if (!check_->newest) {
    catalogLabel_->setText(QString::fromStdString(check_->problem));
    return;
  }
  const auto& newest = *check_->newest;
  catalogLabel_->setText(
      QCoreApplication::translate("UpdateCheckDialog", "Newest firmware in the catalog: version %1, released %2")
          .arg(QString::fromStdString(versionDigits(newest.version)), plain(newest.releaseDate)));
  if (newest.notes && !newest.notes->empty()) {
    notes_->setPlainText(QString::fromStdString(*newest.notes));
    notes_->show();
  }
  // A missing dock version, or one parseVersionText rejects, counts as older, so the verdict
  // suggests downloading; Download is enabled either way.
  const auto running = dockVersion ? parseVersionText(*dockVersion) : std::nullopt;
  const bool newer = !running || newest.version > *running;
  verdictLabel_->setText(
      newer ? QCoreApplication::translate("UpdateCheckDialog", "Download it, then press Next to install it.")
            : QCoreApplication::translate("UpdateCheckDialog", "Your dock already runs this firmware or a newer one."));
  download_->setEnabled(true);
}

void UpdateCheckDialog::startDownload() {
  if (!check_) return;
  // Kept off during the download; only a failed download turns it back on.
  download_->setEnabled(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->show();
  verdictLabel_->setText(QCoreApplication::translate("UpdateCheckDialog", "Downloading..."));
  QPointer<UpdateCheckDialog> self(this);
  std::thread([self, check = check_, shared = shared_, atWork = std::make_shared<AtWork>(shared_->running)] {
    // Only a change in the whole percent posts an update, so a long download sends at most about
    // 101 of them.
    int shownPercent = -1;
    const auto progress = [&](std::uint64_t done, std::optional<std::uint64_t>) {
      const auto size = check->newest ? check->newest->size : 1;
      // For example, 500000 of 2000000 bytes gives 25. A size of zero shows 100, and without a
      // newest entry the size is 1, so any byte received shows 100.
      const int percent = static_cast<int>(size == 0 ? 100 : std::min<std::uint64_t>(100, done * 100 / size));
      if (percent != shownPercent) {
        shownPercent = percent;
        QMetaObject::invokeMethod(
            qApp,
            [self, percent] {
              if (self) self->showProgress(percent);
            },
            Qt::QueuedConnection);
      }
      // Returns false once the dialog has closed or stopWork has been called.
      return !shared->closed.load();
    };
    const auto fetched = downloadNewest(*check, progress);
    const auto* firmware = std::get_if<FetchedFirmware>(&fetched);
    // Exactly one of path and problem is filled; an empty path tells downloadEnded that the
    // download failed.
    const std::string path = firmware ? firmware->path.string() : std::string();
    const std::string problem = firmware ? std::string() : std::get<FirmwareFailure>(fetched).message;
    QMetaObject::invokeMethod(
        qApp,
        [self, path, problem] {
          if (self) self->downloadEnded(path, problem);
        },
        Qt::QueuedConnection);
  }).detach();
}

void UpdateCheckDialog::showProgress(int percent) { progress_->setValue(percent); }

void UpdateCheckDialog::downloadEnded(const std::string& path, const std::string& problem) {
  // Failure: the bar goes, the message replaces the verdict, and Download can be pressed again.
  if (path.empty()) {
    progress_->hide();
    verdictLabel_->setText(QString::fromStdString(problem));
    download_->setEnabled(true);
    return;
  }
  systemLog("Firmware from the catalog ready: " + oneLineText(path));
  // Next then installs the file as it would any BIN file chosen by hand.
  window_.setBinPath(QString::fromStdString(path));
  accept();
}

}  // namespace korvane::ui
