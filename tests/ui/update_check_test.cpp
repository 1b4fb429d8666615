// File > Check for Updates... against a catalog on a loopback server: the dock's version and
// the catalog's newest firmware shown, Download fills the BIN path, Next installs it on the
// virtual dock. Without a catalog, the dialog says how to configure one.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>

#include "catalog/loopback_server.h"
#include "catalog/sha256.h"
#include "protocol/bin_image.h"
#include "support/signed_image.h"
#include "ui/app_delegate.h"
#include "ui/success_dialog.h"
#include "ui/update_check_dialog.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

// The fixture points KORVANE_VAD_TEST_SYSCONFDIR at a temporary directory and the cache under the
// test home, so the only catalog the check can find is one that configure() writes into the
// per-user config.
class UpdateCheckTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ::setenv("KORVANE_VAD_TEST_SYSCONFDIR", noMachineConfig.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
    // The delegate is built only after both variables are set. Its second argument always returns
    // the same date string, so the test does not depend on the clock. Installing the menu on the
    // fixture's window is what makes checkForUpdatesAction() usable.
    delegate = std::make_unique<ui::AppDelegate>(ui::BundleInfo{}, [] { return std::string("2026-12-13"); });
    delegate->installMenu(*window);
  }
  void TearDown() override {
    // The delegate goes first: its menu was installed on the window, and WindowTest::TearDown
    // destroys that window and then the dock.
    delegate.reset();
    ::unsetenv("KORVANE_VAD_TEST_SYSCONFDIR");
    ::unsetenv("XDG_CACHE_HOME");
    WindowTest::TearDown();
  }

  void configure(const std::string& catalogUrl) {
    // The per-user file is home()/.config/korvane-vad/korvane-vad.conf with the single line
    // "catalog = URL". The tests write it before triggering the check.
    std::filesystem::create_directories(home() / ".config" / "korvane-vad");
    std::ofstream(home() / ".config" / "korvane-vad" / "korvane-vad.conf") << "catalog = " << catalogUrl << "\n";
  }

  // A signed image for the dock and the catalog that names it, on the server.
  void publish(const LoopbackServer& server, std::uint16_t version) {
    // The image is 3000 bytes and signed for the given version. The entry's size and sha256 cover
    // the whole image, and key_sha256 covers only the kKeyBlockLength bytes starting at
    // kPublicKeyOffset.
    const Bytes image = signedTestImage(3000, version);
    server.writeFile("fw.bin", std::string(image.begin(), image.end()));
    const nlohmann::json entry{{"version", versionHex(version)},
                               {"release_date", "2026-12-01"},
                               {"url", "fw.bin"},
                               {"size", image.size()},
                               {"sha256", sha256Hex(image)},
                               {"key_sha256", sha256Hex(std::span(image).subspan(kPublicKeyOffset, kKeyBlockLength))},
                               {"notes", "Charges faster.\nFixes the fan."}};
    // The catalog has schema 1 and exactly one firmware entry. Its url, "fw.bin", names the file
    // written just above on the same server.
    server.writeFile("catalog.json", nlohmann::json{{"schema", 1}, {"firmware", {entry}}}.dump());
  }

  // Triggers the menu action, takes the dialog the delegate now holds and waits until the dialog
  // reports its check as done, so the labels read afterwards are final.
  ui::UpdateCheckDialog* openCheck() {
    delegate->checkForUpdatesAction()->trigger();
    ui::UpdateCheckDialog* dialog = delegate->updateCheckDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(waitFor([&] { return dialog->checked(); }));
    return dialog;
  }

  TempDir noMachineConfig;
  std::unique_ptr<ui::AppDelegate> delegate;
};

// The virtual dock reports 0100 and the catalog offers 0x0201. Versions are shown as four hex
// digits, so 0x0201 reads "0201".
TEST_F(UpdateCheckTest, DownloadFillsThePathAndNextInstallsIt) {
  LoopbackServer server;
  publish(server, 0x0201);
  configure(server.url("/catalog.json"));
  ui::UpdateCheckDialog* dialog = openCheck();
  EXPECT_EQ(dialog->dockLabel()->text(), "Your dock: version 0100");
  EXPECT_EQ(dialog->catalogLabel()->text(), "Newest firmware in the catalog: version 0201, released 2026-12-01");
  EXPECT_EQ(dialog->notes()->toPlainText(), "Charges faster.\nFixes the fan.");
  ASSERT_TRUE(dialog->downloadButton()->isEnabled());
  dialog->downloadButton()->click();
  // Download is asynchronous, so the test polls the main window's path field until the downloaded
  // file's path appears. That file must sit in XDG_CACHE_HOME/korvane-vad.
  ASSERT_TRUE(waitFor([&] { return !window->textFieldBINPath()->text().isEmpty(); }));
  const std::string path = window->textFieldBINPath()->text().toStdString();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), home() / ".cache" / "korvane-vad");
  EXPECT_EQ(delegate->updateCheckDialog(), nullptr) << "the dialog closes once the path is filled";

  // The answerer is registered before Next is clicked, so the modal success dialog is confirmed as
  // soon as it appears.
  auto answer =
      ModalAnswerer::next<ui::SuccessDialog>([](ui::SuccessDialog* success) { success->confirmButton()->click(); });
  window->btnNext()->click();
  // A real install on the virtual dock runs through a reboot, so the wait allows up to 30 seconds.
  ASSERT_TRUE(waitFor([&] { return answer->answered() && buttonsEnabled(); }, 30000));
  EXPECT_EQ(dock->version(), 0x0201);
}

// A catalog server that stalls does not hold the check: stopping it (as closing the dialog or
// quitting does) ends the fetch within about a second.
TEST_F(UpdateCheckTest, AStalledCatalogFetchStopsWhenAsked) {
  LoopbackServer server;
  publish(server, 0x0201);
  // The /stall-once/ path makes the server hold the first request, which leaves the fetch hanging.
  configure(server.url("/stall-once/catalog.json"));
  delegate->checkForUpdatesAction()->trigger();
  ui::UpdateCheckDialog* dialog = delegate->updateCheckDialog();
  ASSERT_NE(dialog, nullptr);
  // Waiting until the server has seen the request ensures that stopWork() interrupts a fetch that
  // is in flight, not one that has yet to start.
  ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
  EXPECT_FALSE(dialog->checked());
  const auto asked = std::chrono::steady_clock::now();
  dialog->stopWork();
  ASSERT_TRUE(waitFor([&] { return dialog->checked(); }, 5000));
  // The test waits up to 5 seconds, but the stop itself must take less than 3, measured from the
  // call to stopWork().
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  // A stopped check found no firmware, so Download stays disabled.
  EXPECT_FALSE(dialog->downloadButton()->isEnabled());
}

// configure() is never called here, so there is no catalog. The label must name the config file
// the user has to edit.
TEST_F(UpdateCheckTest, WithoutACatalogTheDialogSaysHowToSetOneUp) {
  ui::UpdateCheckDialog* dialog = openCheck();
  EXPECT_TRUE(dialog->catalogLabel()->text().contains("korvane-vad.conf"))
      << dialog->catalogLabel()->text().toStdString();
  EXPECT_FALSE(dialog->downloadButton()->isEnabled());
  // One transfer is counted on the dock: the version read.
  EXPECT_EQ(dock->transfers().size(), 1u) << "only the version read reached the dock";
}

}  // namespace
}  // namespace korvane::testing
