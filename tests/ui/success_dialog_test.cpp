// The success dialog: its fixed geometry, texts that fit, and Confirm as the only way out.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui/success_dialog.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

// True when the label's whole text, wrapped as the label wraps it, fits inside the label.
bool textFits(const QLabel& label) {
  // Measures the text inside the contents rectangle with the label's own alignment, adding word
  // wrap only when the label wraps. The text fits when the needed rectangle lies wholly within
  // that room.
  const QRect room = label.contentsRect();
  const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  const QRect needed = label.fontMetrics().boundingRect(room, flags, label.text());
  return room.contains(needed);
}

// Filled inside the dialog's modal loop, since the dialog is hidden once showCustomDialog returns.
// The defaults are the failing answers, so a callback that never ran fails the test.
struct Seen {
  QSize size;
  QString title;
  bool hasCloseButton = true;
  std::map<QString, QRect> frames;
  std::map<QString, QString> texts;
  std::vector<QString> cutOff;
  bool pictureLoaded = false;
  bool progressVisible = true;
  bool buttonsEnabledBeforeConfirm = true;
};

Seen inspect(ui::SuccessDialog* dialog, QWidget* progressWindow) {
  Seen seen;
  seen.size = dialog->size();
  seen.title = dialog->windowTitle();
  seen.hasCloseButton = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
  // Keyed by object name, so children sharing a name keep only the last one's geometry.
  for (QWidget* child : dialog->findChildren<QWidget*>()) seen.frames[child->objectName()] = child->geometry();
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    seen.texts[label->objectName()] = label->text();
    if (!label->text().isEmpty() && !textFits(*label)) seen.cutOff.push_back(label->objectName());
  }
  const QLabel* picture = dialog->findChild<QLabel*>(QStringLiteral("successPicture"));
  seen.pictureLoaded = picture != nullptr && !picture->pixmap().isNull();
  seen.progressVisible = progressWindow->isVisible();
  return seen;
}

class SuccessDialogTest : public WindowTest {};

// The progress window is opened and closed first, as after a run, with both main buttons disabled;
// the dialog must leave them enabled again.
TEST_F(SuccessDialogTest, IsLaidOutExactlyAndReturnsOnlyAfterConfirm) {
  window->setExitEnabled(false);
  window->setNextEnabled(false);
  window->showProgressDialog();
  window->closeProgressDialog();
  Seen seen;
  bool escapeIgnored = false;
  // Everything is read and answered from inside the dialog's own loop, since showCustomDialog does
  // not return until Confirm is clicked.
  auto answer = ModalAnswerer::next<ui::SuccessDialog>([&](ui::SuccessDialog* dialog) {
    seen = inspect(dialog, progressWindow());
    seen.buttonsEnabledBeforeConfirm = buttonsEnabled();
    // Escape is sent, then close() is tried. The dialog counts as refusing both only when it is
    // still visible and close() returns false.
    QTest::keyClick(dialog, Qt::Key_Escape);
    escapeIgnored = dialog->isVisible() && !dialog->close();
    dialog->confirmButton()->click();
  });
  window->showCustomDialog();  // returns after Confirm

  ASSERT_TRUE(answer->answered());
  // Exact pixels at the standard desktop font.
  EXPECT_EQ(seen.size, QSize(320, 280));
  EXPECT_EQ(seen.title, QStringLiteral("Firmware update successful!"));
  EXPECT_FALSE(seen.hasCloseButton);
  EXPECT_TRUE(seen.pictureLoaded);
  EXPECT_EQ(seen.frames[QStringLiteral("successPicture")], QRect(107, 20, 106, 100));
  EXPECT_EQ(seen.frames[QStringLiteral("successTitle")], QRect(10, 140, 300, 20));
  EXPECT_EQ(seen.frames[QStringLiteral("successText")], QRect(10, 175, 300, 60));
  EXPECT_EQ(seen.frames[QStringLiteral("btnConfirm")], QRect(10, 230, 300, 40));
  EXPECT_EQ(seen.texts[QStringLiteral("successTitle")], QStringLiteral("Firmware update successful!"));
  EXPECT_EQ(seen.texts[QStringLiteral("successText")],
            QStringLiteral("New firmware installed.\nPlease power cycle your dock to apply the update."));
  // An empty list means every non-empty label showed its whole text.
  EXPECT_TRUE(seen.cutOff.empty()) << seen.cutOff.front().toStdString();
  EXPECT_TRUE(escapeIgnored);
  EXPECT_FALSE(seen.buttonsEnabledBeforeConfirm);
  EXPECT_TRUE(buttonsEnabled());
  ASSERT_NE(window->customerFinishedDialog(), nullptr);
  EXPECT_FALSE(window->customerFinishedDialog()->isVisible());
}

// Each success shows a fresh dialog. The previous one is deleted, which the QPointer shows by
// turning null, possibly only after further events, hence the wait.
TEST_F(SuccessDialogTest, ASecondSuccessBuildsANewDialog) {
  auto confirm = [] { return ModalAnswerer::next<ui::SuccessDialog>([](auto* d) { d->confirmButton()->click(); }); };
  auto first = confirm();
  window->showCustomDialog();
  QPointer<ui::SuccessDialog> previous = window->customerFinishedDialog();
  auto second = confirm();
  window->showCustomDialog();
  EXPECT_TRUE(second->answered());
  EXPECT_NE(window->customerFinishedDialog(), previous.data());
  EXPECT_TRUE(waitFor([&] { return previous.isNull(); }));
}

}  // namespace
}  // namespace korvane::testing
