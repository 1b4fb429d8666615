// The window on a Linux desktop: files dropped on it or named on its command line, the
// chooser's first folder, the progress window's place above the main window, the success
// dialog with a larger desktop font, and the English texts where the window translates.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ui/command_line_file.h"
#include "ui/file_drop.h"
#include "ui/shown_texts.h"
#include "ui/success_dialog.h"
#include "update/update_state.h"
#include "update/update_texts.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

std::unique_ptr<QMimeData> dragOf(const QList<QUrl>& urls, const QString& text = {}) {
  auto data = std::make_unique<QMimeData>();
  if (!urls.isEmpty()) data->setUrls(urls);
  if (!text.isEmpty()) data->setText(text);
  return data;
}

// Sends a drag-enter and, when it is accepted, a drop onto `target`; true when dropped.
bool dropOnto(QWidget* target, const QMimeData& data) {
  const QPointF at(target->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST_F(WindowTest, ADroppedFileFillsTheBinField) {
  const QString file = QStringLiteral("/tmp/korvane drop/vad 0102.bin");
  for (QWidget* target : std::initializer_list<QWidget*>{window.get(), window->textFieldBINPath()}) {
    window->textFieldBINPath()->setText(QStringLiteral("before"));
    EXPECT_TRUE(dropOnto(target, *dragOf({QUrl::fromLocalFile(file)}))) << target->objectName().toStdString();
    EXPECT_EQ(window->textFieldBINPath()->text(), file);
  }
}

TEST_F(WindowTest, DropsThatAreNotOneLocalFileAreRefused) {
  const QList<QList<QUrl>> refused{
      {QUrl(QStringLiteral("https://example.invalid/vad.bin"))},
      {QUrl::fromLocalFile(QStringLiteral("/tmp/a.bin")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.bin"))},
      {}};
  for (const auto& urls : refused) {
    window->textFieldBINPath()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(dropOnto(window.get(), *dragOf(urls))) << urls.size();
    EXPECT_EQ(window->textFieldBINPath()->text(), QStringLiteral("kept"));
  }
  EXPECT_FALSE(ui::droppedFilePath(nullptr).has_value());
}

TEST(CommandLineFileTest, TakesTheFirstFileArgumentAsAnAbsolutePath) {
  const QString here = QDir::currentPath();
  const struct {
    QStringList arguments;
    std::optional<QString> file;
  } cases[] = {
      {{QStringLiteral("korvane-vad-updater")}, std::nullopt},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("/fw/vad.bin")}, QStringLiteral("/fw/vad.bin")},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("vad.bin")}, here + QStringLiteral("/vad.bin")},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("file:///fw/vad%200102.bin")},
       QStringLiteral("/fw/vad 0102.bin")},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("--verbose"), QStringLiteral("/fw/a.bin"),
        QStringLiteral("/fw/b.bin")},
       QStringLiteral("/fw/a.bin")},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("--"), QStringLiteral("-odd.bin")},
       here + QStringLiteral("/-odd.bin")},
      {{QStringLiteral("korvane-vad-updater"), QStringLiteral("")}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::binFileFromArguments(c.arguments), c.file) << c.arguments.join(QLatin1Char(' ')).toStdString();
  }
}

// Where the chooser opens: the folder of the file in the field, else Downloads (made when
// missing, as the protocol log makes it), else home.
TEST_F(WindowTest, TheChooserOpensInTheFieldsFolderElseInDownloads) {
  const std::filesystem::path downloads = home() / "Downloads";
  const std::filesystem::path firmware = home() / "firmware";
  std::filesystem::create_directories(firmware);
  const auto startFolder = [this](const QString& field) {
    window->textFieldBINPath()->setText(field);
    QString seen;
    auto answer = ModalAnswerer::next<QFileDialog>([&](QFileDialog* panel) {
      seen = panel->directory().absolutePath();
      panel->reject();
    });
    window->btnOpenFileSelector();
    return seen;
  };
  const auto path = [](const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); };
  std::filesystem::remove_all(downloads);
  EXPECT_EQ(startFolder({}), path(downloads));
  EXPECT_EQ(startFolder(path(firmware / "vad.bin")), path(firmware));
  EXPECT_EQ(startFolder(QStringLiteral("/no/such/folder/vad.bin")), path(downloads));
  // A file where the Downloads folder should be: the home folder it is.
  std::filesystem::remove_all(downloads);
  std::ofstream(downloads) << "not a folder";
  EXPECT_EQ(startFolder({}), path(home()));
}

// Where the window manager ignores stay-on-top, the transient parent keeps the progress
// window above the main window.
TEST_F(WindowTest, TheProgressWindowIsATransientChildOfTheMainWindow) {
  window->showProgressDialog();
  ASSERT_NE(progressWindow()->windowHandle(), nullptr);
  EXPECT_EQ(progressWindow()->windowHandle()->transientParent(), window->windowHandle());
  window->closeProgressDialog();
}

// With a 14-point desktop font the dialog grows in proportion and cuts off no text.
TEST_F(WindowTest, TheSuccessDialogGrowsWithTheDesktopFont) {
  const QFont standard = QApplication::font();
  QFont large = standard;
  large.setPointSizeF(14.0);
  QApplication::setFont(large);
  ui::SuccessDialog dialog;
  QApplication::setFont(standard);

  EXPECT_EQ(dialog.width(), 448);
  EXPECT_GE(dialog.height(), 392);
  auto* title = dialog.findChild<QLabel*>(QStringLiteral("successTitle"));
  auto* text = dialog.findChild<QLabel*>(QStringLiteral("successText"));
  ASSERT_TRUE(title && text);
  EXPECT_GT(title->font().pixelSize(), 16);
  EXPECT_GT(text->font().pixelSize(), 13);
  for (QWidget* part : dialog.findChildren<QWidget*>()) {
    EXPECT_TRUE(dialog.rect().contains(part->geometry())) << part->objectName().toStdString();
  }
  EXPECT_LE(title->geometry().bottom(), text->geometry().top());
  EXPECT_LE(text->fontMetrics()
                .boundingRect(text->contentsRect(), Qt::AlignHCenter | Qt::TextWordWrap, text->text())
                .height(),
            text->height());
}

// The introduction wraps onto more lines with a 14-point font: the main window grows to show it.
TEST_F(WindowTest, TheMainWindowGrowsWithTheDesktopFont) {
  const QFont standard = QApplication::font();
  QFont large = standard;
  large.setPointSizeF(14.0);
  QApplication::setFont(large);
  ui::ViewController big([] { return std::optional<nlohmann::json>(); });
  big.show();
  QApplication::setFont(standard);
  auto* intro = big.findChild<QLabel*>(QStringLiteral("lblIntro"));
  ASSERT_NE(intro, nullptr);
  EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
  EXPECT_GT(big.height(), window->height());
}

// A status line longer than the progress window is wide (a large font, a long version)
// widens the window instead of being cut off.
TEST_F(WindowTest, TheProgressWindowWidensForALongStatusLine) {
  window->state().setStrVersion(std::string(60, '7'));
  window->showProgressDialog();
  window->callbackUpdateProgress("", 45.0);
  QLabel* status = progress()->txtTitle2();
  ASSERT_TRUE(waitFor([&] { return status->text().contains(QStringLiteral("7777")); }));
  EXPECT_TRUE(waitFor([&] { return status->width() >= status->sizeHint().width(); }))
      << status->width() << " < " << status->sizeHint().width();
  window->closeProgressDialog();
}

// Without a translation the window shows the run's texts exactly as the run wrote them.
TEST(ShownTextsTest, EnglishIsTheRunsOwnText) {
  for (const double progress : {0.0, 45.0, 98.99, 99.0, 100.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    for (const std::string version : {"", "0100", "%1 %2"}) {
      EXPECT_EQ(ui::statusLineText(version, progress).toStdString(), progressStatusText(version, progress))
          << version << " " << progress;
    }
  }
  for (const std::string& text : {std::string(update_texts::kNoDockMessage), std::string("Current version: 01.2."),
                                  std::string("Current version: %1."), std::string("An unknown text")}) {
    EXPECT_EQ(ui::shownText(text).toStdString(), text);
  }
}

}  // namespace
}  // namespace korvane::testing
