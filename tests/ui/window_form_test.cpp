// The forms as people and screen readers meet them: names on every control and text, and a
// tab order that follows the layout.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "window_fixture.h"

namespace korvane::testing {
namespace {

std::vector<std::string> unnamedControls(QWidget* root) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                         qobject_cast<QLineEdit*>(widget) || qobject_cast<QProgressBar*>(widget);
    // Qt's own parts (a scroll bar's, a spin box's) are named by Qt; a control Qt adds to one
    // of ours (the path field's clear button) is ours to name.
    if (!control || widget->objectName().startsWith(QStringLiteral("qt_"))) continue;
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) +
                                                              " in " + widget->parentWidget()->objectName()
                                                        : widget->objectName();
    if (widget->accessibleName().isEmpty()) unnamed.push_back(name.toStdString());
  }
  return unnamed;
}

TEST_F(WindowTest, EveryControlAndTextHasAnAccessibleName) {
  EXPECT_EQ(unnamedControls(window.get()), std::vector<std::string>{});
  EXPECT_EQ(unnamedControls(progressWindow()), std::vector<std::string>{});
  EXPECT_FALSE(progress()->txtTitle1()->text().isEmpty());
}

TEST_F(WindowTest, TabFollowsTheLayoutAndNextIsTheDefault) {
  std::vector<QWidget*> order;
  QWidget* widget = window->textFieldBINPath();
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != window->textFieldBINPath());
  const std::vector<QWidget*> expected{window->textFieldBINPath(), window->btnBrowse(), window->btnVersion(),
                                       window->btnExit(), window->btnNext()};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(window->btnNext()->isDefault());
}

}  // namespace
}  // namespace korvane::testing
