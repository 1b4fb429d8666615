// The About box's texts and the application menu.
#include <QAction>

#include "ui/about_dialog.h"
#include "ui/about_info.h"
#include "ui/app_delegate.h"
#include "ui/progress_window_controller.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

struct VersionCase {
  const char* shortVersion;
  const char* build;
  const char* expected;
};

TEST(AboutVersionLine, FollowsTheRulesForEmptyParts) {
  const VersionCase cases[] = {
      {"1.0", "5", "1.0 (5) \u2022 2026-12-12"},
      {"1.0", "", "1.0 \u2022 2026-12-12"},
      {"", "5", " (5) \u2022 2026-12-12"},
      {"", "", "2026-12-12"},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(ui::aboutVersionLine({c.shortVersion, c.build}, "2026-12-12"), c.expected)
        << c.shortVersion << "/" << c.build;
  }
}

TEST(AboutCredits, CarriesTheFixedTextsAndTheDate) {
  const std::string credits = ui::aboutCredits("2026-12-12");
  const std::string intro =
      "Korvane Dock VAD Firmware Updater\n\nThis utility updates the VAD firmware of Korvane docks.\n\n";
  const std::string dateLine = "Version date: 2026-12-12\n\n";
  ASSERT_TRUE(credits.starts_with(intro)) << credits;
  const auto date = credits.find(dateLine);
  ASSERT_NE(date, std::string::npos) << credits;
  // One authorship line between the introduction and the date, one rights line after it.
  const std::string authorship = credits.substr(intro.size(), date - intro.size());
  EXPECT_EQ(std::count(authorship.begin(), authorship.end(), '\n'), 1) << authorship;
  EXPECT_TRUE(authorship.ends_with("\n")) << authorship;
  const std::string rights = credits.substr(date + dateLine.size());
  EXPECT_NE(rights.find("2025"), std::string::npos);
  EXPECT_EQ(rights.find('\n'), std::string::npos);
}

class AppDelegateTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    delegate = std::make_unique<ui::AppDelegate>(ui::BundleInfo{"1.0", "5"}, [] { return std::string("2026-12-12"); });
    delegate->installMenu(*window);
  }
  void TearDown() override {
    delegate.reset();
    WindowTest::TearDown();
  }
  std::unique_ptr<ui::AppDelegate> delegate;
};

TEST_F(AppDelegateTest, AboutShowsTheNameTheVersionLineTwiceAndTheCredits) {
  delegate->aboutAction()->trigger();
  ui::AboutDialog* about = delegate->aboutDialog();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->applicationName().toStdString(), "Korvane VAD Firmware Updater");
  EXPECT_EQ(about->applicationVersion().toStdString(), "1.0 (5) \u2022 2026-12-12");
  EXPECT_EQ(about->version().toStdString(), "1.0 (5) \u2022 2026-12-12");
  EXPECT_EQ(about->credits().toStdString(), ui::aboutCredits("2026-12-12"));
  about->close();
}

TEST_F(AppDelegateTest, QuitEndsAtOnceWithoutARunAndAsksDuringOne) {
  EXPECT_EQ(delegate->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  delegate->quitAction()->trigger();
  EXPECT_EQ(quitCount, 1);
  EXPECT_EQ(visibleBoxOn(window.get()), nullptr);

  gate.install();
  window->btnVersion()->click();
  ASSERT_TRUE(window->updateRunning());
  EXPECT_FALSE(window->btnVersion()->isEnabled()) << "Get Version looks alive while a run holds the dock";
  delegate->quitAction()->trigger();
  EXPECT_EQ(quitCount, 1);
  // During a run the question belongs to the always-on-top progress window, never hidden under it.
  QWidget* progress = window->progressWindowController()->window();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(waitFor([&] { return (box = visibleBoxOn(progress)) != nullptr; }));
  EXPECT_EQ(visibleBoxOn(window.get()), nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Quit confirmation"));
  clickButton(box, QStringLiteral("Quit"));
  EXPECT_EQ(quitCount, 2);
}

TEST_F(AppDelegateTest, LaunchLineGoesToTheConsole) {
  delegate->applicationDidFinishLaunching();
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"Application launched successfully"});
}

}  // namespace
}  // namespace korvane::testing
