/*
 * Accepts a drop of one local file on each watched widget and passes its path to the callback.
 * droppedFilePath decides both whether a moving drag is accepted and what path the drop delivers.
 */
#include "ui/file_drop.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace korvane::ui {

std::optional<QString> droppedFilePath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  // Two or more URLs, or a single non-local one such as an http address, give nothing.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const QString path = urls.front().toLocalFile();
  if (path.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(path);
}

FileDropFilter::FileDropFilter(std::function<void(const QString&)> dropped, QObject* parent)
    : QObject(parent), dropped_(std::move(dropped)) {}

void FileDropFilter::watch(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // A drag without exactly one local file falls through to the base filter, so the widget
      // handles it as usual.
      if (!droppedFilePath(drag->mimeData())) break;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const auto path = droppedFilePath(drop->mimeData());
      if (!path) break;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The drop is accepted even when no callback was given.
      if (dropped_) dropped_(*path);
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvane::ui
