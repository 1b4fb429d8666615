// The window in the user's language: run once under LANG=de_DE.UTF-8 and once under
// LANG=fr_FR.UTF-8 (see CMakeLists.txt). The program loads the translations the way the
// application does, opens the real window and its dialogs, and reads what they say.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "ui/about_dialog.h"
#include "ui/app_delegate.h"
#include "ui/shown_texts.h"
#include "ui/success_dialog.h"
#include "ui/translations.h"
#include "update/update_texts.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

// What the window must say, per language; the rest is checked against English.
struct Expected {
  // Kept in the form the window shows; next includes its mnemonic ampersand.
  QString next;
  QString quitText;
  QString noBinTitle;
  QString currentVersion;
  QString statusLine;
  QString successTitle;
  QString confirm;
};

// Keyed by the two-letter language code. The French texts put a no-break space before %, ? and :,
// and both languages write the decimal with a comma, as in 45,0.
const std::map<QString, Expected>& expectedTexts() {
  static const std::map<QString, Expected> table{
      {QStringLiteral("de"),
       {QStringLiteral("&Weiter"),
        QStringLiteral(
            "Die Firmware-Aktualisierung ist nicht abgeschlossen.\nWollen Sie das Programm wirklich beenden?"),
        QStringLiteral("Keine BIN-Datei ausgewählt."), QStringLiteral("Aktuelle Version: 0100."),
        QStringLiteral("Firmware wird aktualisiert, bisherige Version: 0100 (45,0\u00a0%)"),
        QStringLiteral("Firmware erfolgreich aktualisiert!"), QStringLiteral("Bestätigen")}},
      {QStringLiteral("fr"),
       {QStringLiteral("&Suivant"),
        QStringLiteral("La mise à jour du micrologiciel n’est pas terminée.\nVoulez-vous vraiment quitter\u00a0?"),
        QStringLiteral("Aucun fichier BIN sélectionné."), QStringLiteral("Version actuelle\u00a0: 0100."),
        QStringLiteral("Mise à jour du micrologiciel depuis la version\u00a0: 0100 (45,0\u00a0%)"),
        QStringLiteral("Mise à jour du micrologiciel réussie\u00a0!"), QStringLiteral("Confirmer")}},
  };
  return table;
}

// The system locale's name, such as de_DE, cut to its language code de. A locale with no entry in
// the table makes every test in the fixture skip.
QString language() { return QLocale::system().name().left(2); }

class TranslatedWindowTest : public WindowTest {
 protected:
  // Skips before the fixture's own SetUp, so no window is built in a language without
  // expectations.
  void SetUp() override {
    const auto found = expectedTexts().find(language());
    if (found == expectedTexts().end()) GTEST_SKIP() << "run under LANG=de_DE.UTF-8 or LANG=fr_FR.UTF-8";
    expected = found->second;
    WindowTest::SetUp();
  }
  Expected expected;
};

TEST_F(TranslatedWindowTest, TheMainWindowAndItsBoxesSpeakTheLanguage) {
  EXPECT_EQ(window->btnNext()->text(), expected.next);
  // The quit question returns with its box shown, so the box is read from the window's children.
  window->showExitConfirmation();
  QMessageBox* quit = visibleBoxOn(window.get());
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->informativeText(), expected.quitText);
  // The box grows for the translation: each line of the question stays on one line.
  auto* explanation = quit->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(explanation, nullptr);
  // Widths are measured only once the label is visible and laid out.
  ASSERT_TRUE(waitFor([&] { return explanation->isVisible(); }));
  // Each line is measured whole; a line wider than the label would be wrapped in the middle of the
  // phrase.
  for (const QString& line : expected.quitText.split(QLatin1Char('\n'))) {
    EXPECT_LE(explanation->fontMetrics().horizontalAdvance(line), explanation->contentsRect().width())
        << line.toStdString() << ": broken in the middle of the phrase";
  }
  quit->close();

  BoxSeen noBin;
  // With an empty path, Next opens the no-file box in its own loop; the answerer reads and accepts
  // it from inside that loop.
  auto answer = ModalAnswerer::next<QMessageBox>([&](QMessageBox* box) {
    noBin = describe(box);
    box->accept();
  });
  window->textFieldBINPath()->clear();
  window->btnNextClick();
  ASSERT_TRUE(answer->answered());
  EXPECT_EQ(QString::fromStdString(noBin.title), expected.noBinTitle);

  // The run's English text goes in with its version number, and the box must show the translation
  // carrying the same number.
  window->dialogErrorStop("", "Current version: 0100.");
  QMessageBox* version = visibleBoxOn(window.get());
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->informativeText(), expected.currentVersion);
  version->close();
}

TEST_F(TranslatedWindowTest, TheStatusLineUsesTheLanguageAndItsNumbers) {
  window->state().setStrVersion("0100");
  window->showProgressDialog();
  // The report reaches the label through event processing, hence the wait.
  window->callbackUpdateProgress("", 45.0);
  EXPECT_TRUE(waitFor([&] { return progress()->txtTitle2()->text() == expected.statusLine; }))
      << progress()->txtTitle2()->text().toStdString();
  // Screen readers are given the same line as the one shown.
  EXPECT_EQ(progress()->txtTitle2()->accessibleName(), expected.statusLine);
  // The bar writes the percent as the status line does: a no-break space before the sign.
  EXPECT_EQ(progress()->progressBar()->text(), QStringLiteral("45\u00a0%"));
  window->closeProgressDialog();
}

// Every text of the update run that reaches a dialog has a translation: one left out would
// show up English in the middle of a translated window.
TEST_F(TranslatedWindowTest, EveryDialogTextOfTheRunIsTranslated) {
  namespace texts = update_texts;
  // These are the run's texts that reach a dialog. shownText hands back the English unchanged when
  // it finds no translation, so an equal result means a translation is missing.
  for (const char* english : {texts::kNoBinSelectedTitle, texts::kNoBinSelectedContent, texts::kLoadFailedTitle,
                              texts::kLoadFailedContent, texts::kNoDockTitle, texts::kNoDockMessage,
                              texts::kVersionFailedTitle, texts::kUpdateFailedTitle, texts::kUpdateFailedMessage}) {
    EXPECT_NE(ui::shownText(english), QString::fromUtf8(english)) << english;
  }
  // The finalizing line comes from statusLineText rather than shownText, so it is checked on its
  // own.
  EXPECT_NE(ui::statusLineText("0100", 100.0), QStringLiteral("Finalizing update..."));
}

TEST_F(TranslatedWindowTest, TheSuccessDialogIsTranslatedAndShowsEveryTextWhole) {
  std::map<QString, QString> texts;
  std::vector<std::string> cutOff;
  auto answer = ModalAnswerer::next<ui::SuccessDialog>([&](ui::SuccessDialog* dialog) {
    texts[QStringLiteral("window")] = dialog->windowTitle();
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      texts[label->objectName()] = label->text();
      const QRect room = label->contentsRect();
      // Measured centred and wrapped, whatever the label's own alignment and wrap settings.
      const QRect needed = label->fontMetrics().boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap, label->text());
      if (!label->text().isEmpty() && !room.contains(needed)) cutOff.push_back(label->objectName().toStdString());
    }
    texts[QStringLiteral("confirm")] = dialog->confirmButton()->text();
    // The headline keeps to one line: the dialog is as wide as the translation needs.
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("successTitle"));
    // The headline is measured as one unwrapped line against the label's width.
    if (title != nullptr && title->fontMetrics().horizontalAdvance(title->text()) > title->contentsRect().width()) {
      cutOff.push_back("successTitle on one line");
    }
    dialog->confirmButton()->click();
  });
  window->showCustomDialog();
  ASSERT_TRUE(answer->answered());
  EXPECT_EQ(texts[QStringLiteral("window")], expected.successTitle);
  EXPECT_EQ(texts[QStringLiteral("successTitle")], expected.successTitle);
  // The body text must differ from the English constant.
  EXPECT_NE(texts[QStringLiteral("successText")], QString::fromUtf8(ui::kSuccessText));
  EXPECT_EQ(texts[QStringLiteral("confirm")], expected.confirm);
  EXPECT_EQ(cutOff, std::vector<std::string>{});
}

// The file chooser in the language: wide enough that no column's text is cut.
TEST_F(TranslatedWindowTest, TheFileChooserShowsEveryColumnWhole) {
  // Two files in a folder under the fixture's home; the path in the field makes the chooser open
  // in that folder.
  const auto folder = home() / "firmware";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "korvane-vad-0101.bin") << "x";
  std::ofstream(folder / "release-notes.txt") << "x";
  window->textFieldBINPath()->setText(QString::fromStdString((folder / "korvane-vad-0101.bin").string()));
  std::vector<std::string> cut;
  auto answer = ModalAnswerer::next<QFileDialog>([&](QFileDialog* panel) {
    // If no tree view of this name exists, or its model does not list both files within the wait,
    // the test records a failure.
    auto* files = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    // The file list fills in after the dialog shows, so the test waits for the two rows.
    if (files == nullptr || !waitFor([&] { return files->model()->rowCount(files->rootIndex()) == 2; })) {
      cut.push_back("no file list");
    } else {
      // Starts at column 1, so the first column is not checked; hidden columns cannot be cut.
      for (int column = 1; column < files->model()->columnCount(files->rootIndex()); ++column) {
        if (files->isColumnHidden(column)) continue;
        // A column needs the wider of its contents and its header text.
        const int needs = std::max(static_cast<QAbstractItemView*>(files)->sizeHintForColumn(column),
                                   files->header()->sectionSizeHint(column));
        if (files->columnWidth(column) < needs) cut.push_back("column " + std::to_string(column));
      }
    }
    panel->reject();
  });
  window->btnOpenFileSelector();
  ASSERT_TRUE(answer->answered());
  EXPECT_EQ(cut, std::vector<std::string>{});
}

// Screen readers read the names: they follow the language, and no control goes without one.
TEST_F(TranslatedWindowTest, ControlsAreNamedInTheLanguageAndReachableByKeyboard) {
  // English names of the controls. Each translated name must be present and differ from these, and
  // each control must take Tab focus.
  const std::map<QWidget*, QString> english{{window->btnNext(), QStringLiteral("Next")},
                                            {window->btnExit(), QStringLiteral("Exit")},
                                            {window->btnBrowse(), QStringLiteral("Browse for a BIN file")},
                                            {window->btnVersion(), QStringLiteral("Get version")},
                                            {window->textFieldBINPath(), QStringLiteral("BIN file path")},
                                            {progress()->btnAbort(), QStringLiteral("Abort")}};
  for (const auto& [widget, name] : english) {
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    EXPECT_NE(widget->accessibleName(), name) << widget->objectName().toStdString();
    EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus) << widget->objectName().toStdString();
  }
  // Every button keeps a mnemonic of its own, so Alt+letter reaches each one.
  std::map<QChar, std::string> mnemonics;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    // The letter after the first ampersand is the mnemonic. It is lowercased, so W and w count as
    // one key. Texts with no ampersand, or one at the very end, are skipped.
    const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= button->text().size()) continue;
    const QChar key = button->text().at(amp + 1).toLower();
    // emplace returns false when the key already belongs to another button.
    EXPECT_TRUE(mnemonics.emplace(key, button->objectName().toStdString()).second)
        << "Alt+" << QString(key).toStdString() << " is taken twice";
  }
}

TEST_F(TranslatedWindowTest, TheAboutBoxAndTheMenusAreTranslated) {
  ui::AppDelegate delegate({"1.0.0", "1"}, [] { return std::string("2026-12-12"); });
  delegate.installMenu(*window);
  // The Quit entry must not keep its English text.
  EXPECT_NE(delegate.quitAction()->text(), QStringLiteral("&Quit"));
  delegate.showAbout();
  ASSERT_NE(delegate.aboutDialog(), nullptr);
  EXPECT_NE(delegate.aboutDialog()->windowTitle(), QStringLiteral("About Korvane VAD Firmware Updater"));
  // The credits must still carry the string returned by the delegate's date function.
  EXPECT_TRUE(delegate.aboutDialog()->credits().contains(QStringLiteral("2026-12-12")));
  // The same credits built in English must differ from the shown ones.
  EXPECT_NE(delegate.aboutDialog()->credits().toStdString(), ui::aboutCredits("2026-12-12"));
  // The Close button's text is Qt's own, from Qt's translations.
  auto* buttons = delegate.aboutDialog()->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  // The accessible name comes from Qt's own translations, so a translated name shows that those
  // were loaded too.
  EXPECT_NE(buttons->button(QDialogButtonBox::Close)->accessibleName(), QStringLiteral("Close"));
  delegate.aboutDialog()->close();
}

}  // namespace
}  // namespace korvane::testing

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Loads the translations as the application does; an empty result means none was found, and the
  // printed line shows which language the run tested.
  const QString loaded = korvane::ui::installTranslations(app);
  std::printf("translation loaded: %s\n", loaded.isEmpty() ? "none" : qPrintable(loaded));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
