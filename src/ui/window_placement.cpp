/*
 * Places a window beside an anchor widget: horizontally centred on it but kept within the screen's
 * available area, below the anchor when it fits, else above it.
 */
#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace korvane::ui {
namespace {

constexpr int kGap = 8;

}  // namespace

void placeBesideAnchor(QWidget* window, const QWidget* anchor) {
  if (window == nullptr || anchor == nullptr) return;
  const QRect around = anchor->frameGeometry();
  const QScreen* screen = anchor->screen();
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(around.topLeft(), around.size() * 3);
  const QSize size = window->frameGeometry().size();
  const int x = std::clamp(around.center().x() - size.width() / 2, room.left(),
                           std::max(room.left(), room.right() + 1 - size.width()));
  const int below = around.bottom() + 1 + kGap;
  const int above = around.top() - kGap - size.height();
  // Below is taken only if the window's bottom stays on screen; above is never moved past the
  // screen's top.
  const int y = below + size.height() <= room.bottom() + 1 ? below : std::max(room.top(), above);
  window->move(x, y);
}

}  // namespace korvane::ui
