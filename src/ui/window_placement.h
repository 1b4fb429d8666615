// Where a question opened over the progress window goes: beside the window rather than on it,
// so the bar stays in sight while the user decides.
#pragma once

class QWidget;

namespace korvane::ui {

// Moves the shown `window` just below `anchor` (horizontally centred on it), or just above it
// when the screen has no room below. Where the platform places windows itself (Wayland's
// compositors), the move has no effect.
void placeBesideAnchor(QWidget* window, const QWidget* anchor);

}  // namespace korvane::ui
