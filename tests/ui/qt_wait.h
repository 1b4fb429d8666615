// Waiting for the windows from a test: event processing while a condition is polled, and the
// answering of boxes that run their own modal loop (exec) from a timer inside that loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

// Processes events until `condition` holds or `milliseconds` have passed.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
  return QTest::qWaitFor(condition, milliseconds);
}

// Answers the next modal widget of type T (a box run with exec, or one opened with open()):
// polls QApplication::activeModalWidget() every few milliseconds and calls `answer` once.
class ModalAnswerer {
 public:
  template <typename T>
  static std::shared_ptr<ModalAnswerer> next(std::function<void(T*)> answer) {
    auto answerer = std::shared_ptr<ModalAnswerer>(new ModalAnswerer);
    auto* timer = answerer->timer_.get();
    QObject::connect(timer, &QTimer::timeout, timer, [raw = answerer.get(), answer = std::move(answer)] {
      if (raw->answered_) return;
      auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
      if (widget == nullptr || !widget->isVisible()) return;
      raw->answered_ = true;
      raw->timer_->stop();
      answer(widget);
    });
    timer->start(5);
    return answerer;
  }

  bool answered() const { return answered_; }

 private:
  ModalAnswerer() : timer_(std::make_unique<QTimer>()) {}
  std::unique_ptr<QTimer> timer_;
  bool answered_ = false;
};

// What a message box said, read when it was answered.
struct BoxSeen {
  std::string title;
  std::string text;
  std::string informativeText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* parent = nullptr;
  std::vector<std::string> buttons;
  bool plainText = true;  // every text of the box is shown as plain text, never as markup
};

inline BoxSeen describe(QMessageBox* box) {
  BoxSeen seen{box->windowTitle().toStdString(),
               box->text().toStdString(),
               box->informativeText().toStdString(),
               box->icon(),
               box->windowModality(),
               box->parentWidget(),
               {}};
  for (QAbstractButton* button : box->buttons()) seen.buttons.push_back(button->text().toStdString());
  for (QLabel* label : box->findChildren<QLabel*>()) {
    if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText) seen.plainText = false;
  }
  return seen;
}

inline void clickButton(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

// The visible message box that is a child of `parent`, if any.
inline QMessageBox* visibleBoxOn(QWidget* parent) {
  for (QMessageBox* box : parent->findChildren<QMessageBox*>()) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace korvane::testing
