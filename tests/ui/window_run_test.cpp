// The main window driving whole runs against the virtual dock: the boxes the user sees, the
// progress window, and when Exit and Next come back.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/signed_image.h"
#include "ui/alerts.h"
#include "ui/dock_chooser.h"
#include "ui/success_dialog.h"
#include "update/dock_lock.h"
#include "update/update_state.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

// Compares whole lines: a log line that merely contains the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Reads the file in binary mode, so line endings reach the regex unchanged.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path is a function of the home directory because home() exists only inside a running
// fixture, not when the cases are instantiated.
struct FileCase {
  const char* name;
  std::function<std::string(const std::filesystem::path& home)> path;
  const char* title;
  const char* content;
};

class LoadRefusedTest : public WindowTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadRefusedTest, ShowsTheApplicationModalBoxAndKeepsTheButtons) {
  // Each case points the path field at its own file before Next is pressed.
  window->textFieldBINPath()->setText(QString::fromStdString(GetParam().path(home())));
  BoxSeen seen;
  // The answerer is set up before the click. The box is application modal, so click() does not
  // return until the answerer has pressed OK.
  auto answer = ModalAnswerer::next<QMessageBox>([&](QMessageBox* box) {
    seen = describe(box);
    clickButton(box, QStringLiteral("OK"));
  });
  window->btnNext()->click();  // returns once the box is answered

  ASSERT_TRUE(answer->answered());
  EXPECT_EQ(seen.text, GetParam().title);
  EXPECT_EQ(seen.informativeText, GetParam().content);
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
  // A refused file never starts a run. The buttons stay enabled, the progress window never opens
  // and "Next Click" is never logged.
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(progressWindow()->isVisible());
  EXPECT_FALSE(contains(systemLogLines(), "Next Click"));
}

// Three refusals: an empty path, a file that does not exist and a directory. The last two share
// one message. The final lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadRefusedTest,
    ::testing::Values(FileCase{"EmptyPath", [](const auto&) { return std::string(); }, "No BIN file selected.",
                               "Please choose a BIN file before clicking Next."},
                      FileCase{"MissingFile", [](const auto& home) { return (home / "missing.bin").string(); },
                               "Failed to load BIN file.",
                               "Cannot load the selected BIN file. Please choose a different file and try again."},
                      FileCase{"Folder", [](const auto& home) { return home.string(); }, "Failed to load BIN file.",
                               "Cannot load the selected BIN file. Please choose a different file and try again."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Waits for the window-modal alert of a finished run and answers OK.
BoxSeen answerFinalAlert(ui::ViewController& window) {
  // Polls until a message box is visible on the window, because the alert of a finished run
  // arrives asynchronously from the worker.
  QMessageBox* box = nullptr;
  EXPECT_TRUE(waitFor([&] { return (box = visibleBoxOn(&window)) != nullptr; }));
  // With no box, a default BoxSeen comes back, so the caller's expectations fail on empty fields
  // instead of dereferencing null.
  if (box == nullptr) return {};
  BoxSeen seen = describe(box);
  // While the alert is open, Exit and Next must still be disabled. They may come back only after
  // OK.
  EXPECT_FALSE(window.btnExit()->isEnabled()) << "Exit is enabled before OK";
  EXPECT_FALSE(window.btnNext()->isEnabled()) << "Next is enabled before OK";
  clickButton(box, QStringLiteral("OK"));
  return seen;
}

// With the gate installed, the worker's first pause blocks. The progress window and the disabled
// buttons can therefore be checked before anything finishes.
TEST_F(WindowTest, VersionQueryShowsTheProgressWindowThenTheVersionAlert) {
  gate.install();
  window->btnVersion()->click();
  EXPECT_TRUE(progressWindow()->isVisible());
  EXPECT_FALSE(buttonsEnabled());
  gate.open();

  const BoxSeen seen = answerFinalAlert(*window);
  EXPECT_EQ(seen.text, "");
  // The version alert has an empty title and carries the version in its informative text. It is
  // window modal and parented to the main window.
  EXPECT_EQ(seen.informativeText, "Current version: 0100.");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.modality, Qt::WindowModal);
  EXPECT_EQ(seen.parent, window.get());
  EXPECT_FALSE(progressWindow()->isVisible());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_TRUE(contains(systemLogLines(), "OK pressed"));
}

TEST_F(WindowTest, NoDockShowsTheNoDockAlert) {
  // Waiting until the driver has dropped the device ensures that the run really finds no dock.
  backend->unplug(dock);
  ASSERT_TRUE(waitUntil([this] { return !driver->deviceInfo().has_value(); }));
  window->btnVersion()->click();

  const BoxSeen seen = answerFinalAlert(*window);
  EXPECT_EQ(seen.text, "No dock detected.");
  EXPECT_EQ(seen.informativeText, "No dock is connected.\nCheck your connection and try again.");
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(buttonsEnabled());
}

// The window manager's close button (or Escape) on the final alert is an OK too: Exit and
// Next come back and the OK line is logged.
TEST_F(WindowTest, FinalAlertClosedByTheWindowManagerCountsAsOk) {
  backend->unplug(dock);
  ASSERT_TRUE(waitUntil([this] { return !driver->deviceInfo().has_value(); }));
  window->btnVersion()->click();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(window.get())) != nullptr; }));
  EXPECT_FALSE(buttonsEnabled());
  // close() stands in for the window manager's close button. Afterwards the buttons must come back
  // on their own, and the OK line must be logged.
  box->close();
  EXPECT_TRUE(waitFor([&] { return buttonsEnabled(); }));
  EXPECT_TRUE(contains(systemLogLines(), "OK pressed"));
}

TEST_F(WindowTest, RefusedImageShowsTheFailureAlertAndOkReenablesTheButtons) {
  const auto path = home() / "short.bin";
  // A 100-byte file of 0x01 bytes passes the load check but is refused during the run. It must
  // yield the failure alert, and the dock must still have been rebooted exactly once.
  std::ofstream(path, std::ios::binary) << std::string(100, '\x01');
  window->textFieldBINPath()->setText(QString::fromStdString(path.string()));
  window->btnNext()->click();

  const BoxSeen seen = answerFinalAlert(*window);
  EXPECT_EQ(seen.text, "Firmware update failed");
  EXPECT_EQ(seen.informativeText, "Failed to flash VAD firmware. Please try again.");
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(dock->rebootCount(), 1U);
}

// A dock that another program holds: the busy alert names the holder as the kernel tells it,
// and every text of every alert is plain text, whatever markup a text from outside carries.
TEST_F(WindowTest, DockHeldElsewhereIsRefusedAndAlertsShowPlainText) {
  ASSERT_TRUE(waitUntil([this] { return driver->deviceInfo().has_value(); }));
  // The lock is taken by this test process, so the alert must name this process's pid as the
  // holder.
  const auto held = DockLock::tryAcquire(driver->deviceInfo()->node);
  ASSERT_TRUE(held.taken());
  // The transfer count is taken before the click, so any transfer sent to the held dock would show
  // up as a difference.
  const auto before = dock->transferCount();
  window->btnVersion()->click();
  const BoxSeen seen = answerFinalAlert(*window);
  EXPECT_EQ(seen.text, "The dock is busy.");
  EXPECT_NE(seen.informativeText.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
      << seen.informativeText;
  EXPECT_TRUE(seen.plainText);
  EXPECT_EQ(dock->transferCount(), before) << "a transfer reached a dock that another program holds";

  // An alert opened directly with markup in its text must show that text literally: plainText
  // stays true and the tags remain in the string.
  QMessageBox* box = ui::openWarningAlert(window.get(), "Title", "<h1>DOCK_BRICKED! Call +1-555-0100</h1>", {});
  const BoxSeen markup = describe(box);
  EXPECT_TRUE(markup.plainText);
  EXPECT_EQ(markup.informativeText, "<h1>DOCK_BRICKED! Call +1-555-0100</h1>");
  box->close();
}

TEST_F(WindowTest, CloseButtonAsksAndTheWindowStays) {
  // close() returns false because the close is refused and a question is shown instead. Asking
  // twice must still leave exactly one visible box, as the count below checks.
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->close());  // asking again brings up the same question
  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(window.get())) != nullptr; }));
  const BoxSeen seen = describe(box);
  EXPECT_EQ(seen.text, "Quit confirmation");
  EXPECT_EQ(seen.informativeText, "Firmware update did not finish.\nDo you really want to quit?");
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Quit", "Don't Quit"}));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.modality, Qt::WindowModal);
  const auto boxes = window->findChildren<QMessageBox*>();
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](QMessageBox* b) { return b->isVisible(); }), 1);

  // Don't Quit leaves the window up and never calls the quit action. Exit then asks the same
  // question, and Quit calls the quit action once.
  clickButton(box, QStringLiteral("Don't Quit"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(quitCount, 0);

  window->btnExit()->click();
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(window.get())) != nullptr; }));
  EXPECT_TRUE(contains(systemLogLines(), "Exit Click"));
  clickButton(box, QStringLiteral("Quit"));
  EXPECT_EQ(quitCount, 1);
}

TEST_F(WindowTest, AbortLogsTheLineAsksOnTheProgressWindowAndDontQuitLetsTheUpdateGoOn) {
  gate.install();
  window->btnVersion()->click();
  ASSERT_TRUE(progressWindow()->isVisible());
  // Abort is pressed while the worker is held at the gate, so the run is still in progress when
  // the confirmation appears.
  progress()->btnAbort()->click();

  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(progressWindow())) != nullptr; }));
  EXPECT_EQ(describe(box).text, "Quit confirmation");
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // A dialog with a title bar everywhere (a sheet has none under Wayland), beside the bar.
  EXPECT_EQ(box->windowType(), Qt::Dialog);
  const QProgressBar* bar = progress()->progressBar();
  const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
  // The confirmation's frame, in screen coordinates, must not cover the progress bar, so the bar
  // stays visible while the user decides.
  EXPECT_FALSE(box->frameGeometry().intersects(barOnScreen));
  clickButton(box, QStringLiteral("Don't Quit"));
  EXPECT_TRUE(progressWindow()->isVisible());
  // The gate opens only after Don't Quit, so the run completes normally and ends with the version
  // alert.
  gate.open();

  EXPECT_EQ(answerFinalAlert(*window).informativeText, "Current version: 0100.");
  EXPECT_EQ(quitCount, 0);
  EXPECT_TRUE(contains(systemLogLines(), "Abort button clicked"));
  // The abort line goes to the system log and to the log file in Downloads, but not to the
  // console.
  EXPECT_FALSE(contains(consoleLines(), "Abort button clicked"));
  const std::string log = readFile(home() / "Downloads" / "firmware_update_log.txt");
  // The line must start the file or follow a newline and carry a timestamp with milliseconds, for
  // example "[2026-12-13 10:04:05.123] Abort button clicked".
  static const std::regex abortLine(R"((^|\n)\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] Abort button clicked\n)");
  EXPECT_TRUE(std::regex_search(log, abortLine)) << log;
}

TEST_F(WindowTest, SuccessfulUpdateAfterAbortAndDontQuit) {
  const auto path = home() / "firmware.bin";
  // The image is 4096 bytes, signed for version 0x0201, and is written to disk so the run loads it
  // through the path field.
  const Bytes image = signedTestImage(4096, 0x0201);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  window->textFieldBINPath()->setText(QString::fromStdString(path.string()));
  std::vector<int> barValues;
  // Every value the bar takes is recorded, so the test can check that the progress was gradual and
  // not a single jump.
  QObject::connect(progress()->progressBar(), &QProgressBar::valueChanged,
                   [&](int value) { barValues.push_back(value); });
  bool progressVisibleAtSuccess = true;
  bool buttonsEnabledAtSuccess = true;
  // The answerer samples the progress window and the buttons at the moment the success dialog
  // opens, before confirming it.
  auto answer = ModalAnswerer::next<ui::SuccessDialog>([&](ui::SuccessDialog* dialog) {
    progressVisibleAtSuccess = progressWindow()->isVisible();
    buttonsEnabledAtSuccess = window->btnExit()->isEnabled() || window->btnNext()->isEnabled();
    dialog->confirmButton()->click();
  });

  gate.install();
  window->btnNext()->click();
  ASSERT_TRUE(progressWindow()->isVisible());
  progress()->btnAbort()->click();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(progressWindow())) != nullptr; }));
  clickButton(box, QStringLiteral("Don't Quit"));
  gate.open();

  ASSERT_TRUE(waitFor([&] { return answer->answered() && buttonsEnabled(); }));
  EXPECT_FALSE(progressVisibleAtSuccess) << "the progress window must close before the success dialog";
  EXPECT_FALSE(buttonsEnabledAtSuccess);
  EXPECT_EQ(quitCount, 0);
  ASSERT_FALSE(barValues.empty());
  // More than three values strictly between 0 and 99 show that the bar moved during the transfer.
  // The last value must be 100.
  EXPECT_GT(std::count_if(barValues.begin(), barValues.end(), [](int v) { return v > 0 && v < 99; }), 3)
      << ::testing::PrintToString(barValues);
  EXPECT_EQ(barValues.back(), 100);
  EXPECT_EQ(progress()->txtTitle2()->text(), QStringLiteral("Finalizing update..."));
  // The dock was rebooted once and now reports the new version.
  EXPECT_EQ(dock->rebootCount(), 1U);
  EXPECT_EQ(dock->version(), 0x0201);
}

TEST_F(WindowTest, OpenPanelTakesThePlainPathOfAnyFileAndCancelKeepsTheText) {
  const auto notes = home() / "notes.txt";
  std::ofstream(notes) << "not an image";
  window->textFieldBINPath()->setText(QStringLiteral("previous"));
  QString title;
  // Cancelling the panel must leave the text field exactly as it was, and the panel's title is
  // checked while it is open.
  auto cancel = ModalAnswerer::next<QFileDialog>([&](QFileDialog* panel) {
    title = panel->windowTitle();
    panel->reject();
  });
  window->btnBrowse()->click();
  ASSERT_TRUE(cancel->answered());
  EXPECT_EQ(title, QStringLiteral("Choose a BIN file to update."));
  EXPECT_EQ(window->textFieldBINPath()->text(), QStringLiteral("previous"));

  auto choose = ModalAnswerer::next<QFileDialog>([&](QFileDialog* panel) {
    // A .txt file is accepted too: the panel does not filter by extension, and its plain path
    // lands in the field unchanged.
    panel->selectFile(QString::fromStdString(notes.string()));
    static_cast<QDialog*>(panel)->accept();  // what the Open button does
  });
  window->btnBrowse()->click();
  ASSERT_TRUE(choose->answered());
  EXPECT_EQ(window->textFieldBINPath()->text().toStdString(), notes.string());
}

TEST_F(WindowTest, RunEndingUnderAnOpenAbortConfirmationTakesTheConfirmationAway) {
  gate.install();
  window->btnVersion()->click();
  progress()->btnAbort()->click();
  // A QPointer is used because the confirmation may be deleted when the run ends. Either a null
  // pointer or a hidden box counts as taken away.
  QPointer<QMessageBox> confirmation;
  ASSERT_TRUE(waitFor([&] { return (confirmation = visibleBoxOn(progressWindow())) != nullptr; }));
  gate.open();

  EXPECT_EQ(answerFinalAlert(*window).informativeText, "Current version: 0100.");
  EXPECT_TRUE(confirmation.isNull() || !confirmation->isVisible());
  EXPECT_EQ(quitCount, 0);
}

TEST_F(WindowTest, ProgressWindowFloatsOnTopAndIsCentredOnTheMainWindow) {
  gate.install();
  window->btnVersion()->click();
  const Qt::WindowFlags flags = progressWindow()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // The centres of the two frames may differ by at most 2 pixels in Manhattan distance, which
  // allows for rounding.
  EXPECT_LE((progressWindow()->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2);
  EXPECT_EQ(progress()->progressBar()->minimum(), 0);
  EXPECT_EQ(progress()->progressBar()->maximum(), 100);
  // The gate is opened and the alert answered so the run ends before teardown.
  gate.open();
  answerFinalAlert(*window);
}

TEST_F(WindowTest, QuitOnTheAbortConfirmationEndsTheApplication) {
  gate.install();
  window->btnVersion()->click();
  progress()->btnAbort()->click();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(progressWindow())) != nullptr; }));
  // Quit on the abort confirmation calls the quit action exactly once, even though the run is
  // still held at the gate.
  clickButton(box, QStringLiteral("Quit"));
  EXPECT_EQ(quitCount, 1);
}

// A second dock (version 0303, back at once after its reboot), announced to the driver.
std::shared_ptr<sim::ControllerModel> plugSecondDock(sim::InProcessBackend& bus, const Driver& driver) {
  sim::DockOptions newer;
  newer.version = 0x0303;
  // A zero reboot delay lets the second dock come back immediately after an update.
  newer.rebootDelay = std::chrono::milliseconds(0);
  auto second = bus.plug(newer);
  // Returns only after the driver lists both docks, so the chooser's refresh sees two.
  EXPECT_TRUE(waitUntil([&] { return driver.attachedDevices().size() == 2; }));
  return second;
}

// With one dock the chooser stays hidden; a second dock brings it up, and the version query
// then reads the dock chosen in it, not the driver's current one.
TEST_F(WindowTest, DockChooserAppearsWithASecondDockAndTheVersionQueryUsesTheChosenDock) {
  window->dockChooser()->refresh();
  // With a single dock the chooser stays hidden.
  EXPECT_TRUE(window->dockChooser()->isHidden());
  const auto second = plugSecondDock(*backend, *driver);
  window->dockChooser()->refresh();
  ASSERT_FALSE(window->dockChooser()->isHidden());
  // The chooser reads the versions asynchronously, so the test waits before looking at the
  // entries.
  ASSERT_TRUE(waitFor([&] { return window->dockChooser()->versionsRead(); }));
  QComboBox* combo = window->dockChooser()->comboBox();
  ASSERT_EQ(combo->count(), 2);
  const auto firstId = backend->deviceId(dock);
  // Each entry's data holds a 64-bit device id. The loop selects the entry of the first dock,
  // which is not the driver's current dock.
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemData(i).toULongLong() == *firstId) combo->setCurrentIndex(i);
  }
  EXPECT_TRUE(combo->currentText().endsWith(QStringLiteral("0100"))) << combo->currentText().toStdString();
  // The open list is a table with headings: location, serial number, version.
  auto* list = qobject_cast<QTreeView*>(combo->view());
  ASSERT_NE(list, nullptr);
  QStringList headings;
  // Only the visible columns count as headings. The model's column 3 holds the version text
  // checked below.
  for (int column = 0; column < combo->model()->columnCount(); ++column) {
    if (!list->isColumnHidden(column)) headings << combo->model()->headerData(column, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headings, (QStringList{"Location", "Serial number", "Version"}));
  EXPECT_FALSE(list->isHeaderHidden());
  EXPECT_EQ(combo->model()->index(combo->currentIndex(), 3).data().toString(), QStringLiteral("0100"));

  window->btnVersion()->click();
  const BoxSeen seen = answerFinalAlert(*window);
  // With two docks attached, the version names its dock.
  std::string firstLocation;
  for (const auto& device : driver->attachedDevices()) {
    if (device.id == *firstId) firstLocation = device.location;
  }
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix. The version must come from
  // the chosen dock and name that dock's location.
  EXPECT_EQ(seen.informativeText.rfind("Current version: 0100.\nDock: " + firstLocation + " (", 0), 0U)
      << seen.informativeText << ": the driver's current dock is the newer one";
  // The second dock saw only the chooser's version read. The version query itself never reached
  // it.
  EXPECT_TRUE(second->transfers().size() == 1U) << "only the chooser's own version read reached the other dock";
}

// The attached record of the dock `model` in the driver.
std::optional<USBDevice> recordOf(Driver& driver, sim::InProcessBackend& bus,
                                  const std::shared_ptr<sim::ControllerModel>& model) {
  // Returns nullopt if the backend has no id for the dock or the driver does not list that id.
  const auto id = bus.deviceId(model);
  for (const auto& device : driver.attachedDevices()) {
    if (id && device.id == *id) return device;
  }
  return std::nullopt;
}

// Returns -1 when the id is empty or no entry carries it.
int entryOf(QComboBox* combo, std::optional<std::uint64_t> id) {
  for (int i = 0; i < combo->count(); ++i) {
    if (id && combo->itemData(i).toULongLong() == *id) return i;
  }
  return -1;
}

// A dock that another program holds is shown busy with its holder, and the chooser sends it
// nothing; the versions are read off the GUI thread.
TEST_F(WindowTest, DockChooserShowsAHeldDockAsBusyAndNeverReadsIt) {
  const auto second = plugSecondDock(*backend, *driver);
  const auto first = recordOf(*driver, *backend, dock);
  ASSERT_TRUE(first);
  // Holding the first dock's lock makes the chooser treat it as busy.
  const auto held = DockLock::tryAcquire(first->node);
  ASSERT_TRUE(held.taken());
  const auto before = dock->transferCount();
  window->dockChooser()->refresh();
  ASSERT_TRUE(waitFor([&] { return window->dockChooser()->versionsRead(); }));
  QComboBox* combo = window->dockChooser()->comboBox();
  const int entry = entryOf(combo, first->id);
  ASSERT_GE(entry, 0);
  // The busy entry must contain "busy (" and end with this process's pid followed by ")".
  EXPECT_TRUE(combo->itemText(entry).endsWith(QStringLiteral(" %1)").arg(::getpid())))
      << combo->itemText(entry).toStdString();
  EXPECT_TRUE(combo->itemText(entry).contains(QStringLiteral("busy ("))) << combo->itemText(entry).toStdString();
  EXPECT_EQ(dock->transferCount(), before) << "the chooser read a dock that another program holds";
  // The free second dock is read exactly once, and the held dock receives no transfer at all.
  EXPECT_EQ(second->transfers().size(), 1U) << "the free dock is read once";
}

// With two docks, the chosen one unplugged while idle: the other dock is the one the next run
// uses (not "no dock", not a permission diagnosis), and its version query succeeds.
TEST_F(WindowTest, ChosenDockUnpluggedWhileIdleLeavesTheOtherInUse) {
  const auto second = plugSecondDock(*backend, *driver);
  window->dockChooser()->refresh();
  QComboBox* combo = window->dockChooser()->comboBox();
  combo->setCurrentIndex(entryOf(combo, backend->deviceId(dock)));
  // The chosen dock is unplugged while no run is active, and the test waits until the driver lists
  // only the remaining dock.
  backend->unplug(dock);
  ASSERT_TRUE(waitUntil([&] { return driver->attachedDevices().size() == 1; }));
  window->dockChooser()->refresh();
  EXPECT_TRUE(window->dockChooser()->isHidden());
  // With one dock left, the chooser hides and falls back to the remaining dock's id, so the
  // version query reads 0303.
  EXPECT_EQ(window->dockChooser()->chosenDock(), backend->deviceId(second));
  window->btnVersion()->click();
  EXPECT_EQ(answerFinalAlert(*window).informativeText, "Current version: 0303.");
}

// After a successful update the updated dock (the second in bus order), back on the bus as a
// new attachment, is chosen again, not the first dock.
TEST_F(WindowTest, UpdatedDockIsChosenAgainWhenItComesBack) {
  const auto second = plugSecondDock(*backend, *driver);
  window->dockChooser()->refresh();
  QComboBox* combo = window->dockChooser()->comboBox();
  const auto before = backend->deviceId(second);
  combo->setCurrentIndex(entryOf(combo, before));
  const auto path = home() / "firmware.bin";
  // A small 256-byte image keeps this run short. The second dock, with its zero reboot delay,
  // reattaches at once.
  const Bytes image = signedTestImage(256, 0x0201);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  window->textFieldBINPath()->setText(QString::fromStdString(path.string()));
  auto answer =
      ModalAnswerer::next<ui::SuccessDialog>([&](ui::SuccessDialog* dialog) { dialog->confirmButton()->click(); });
  window->btnNext()->click();
  ASSERT_TRUE(waitFor([&] { return answer->answered() && buttonsEnabled(); }));
  // After its reboot the dock comes back under a new device id, so the wait requires an id
  // different from the one chosen before, with both docks listed.
  ASSERT_TRUE(waitUntil([&] {
    const auto now = backend->deviceId(second);
    return now && now != before && driver->attachedDevices().size() == 2;
  }));
  window->dockChooser()->refresh();
  // The chooser must pick the second dock's new id again. The first dock must never have been
  // rebooted.
  EXPECT_EQ(window->dockChooser()->chosenDock(), backend->deviceId(second));
  EXPECT_EQ(second->version(), 0x0201);
  EXPECT_EQ(dock->rebootCount(), 0U) << "the other dock was touched";
}

}  // namespace
}  // namespace korvane::testing
