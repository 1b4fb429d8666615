// Lets a file be dropped from a file manager onto a window: a drag that carries exactly one
// local file is accepted, and dropping it hands over its path. Other drags (plain text onto
// a text field, several files, a web address) are left to the widget.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;

namespace korvane::ui {

// The path of the one local file a drag carries; nothing for anything else.
std::optional<QString> droppedFilePath(const QMimeData* data);

class FileDropFilter : public QObject {
  Q_OBJECT

 public:
  FileDropFilter(std::function<void(const QString&)> dropped, QObject* parent);

  // Watches `widget` (and accepts drops on it).
  void watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> dropped_;
};

}  // namespace korvane::ui
