// The texts that the update run hands to the window, as the window shows them. The run keeps
// its texts in English and free of Qt (update/update_texts.h); the window looks each one up in
// its translation where it shows it. A text without a translation is shown as it came.
#pragma once

#include <QString>

#include <string>

namespace korvane::ui {

// A dialog title or message of the update run, translated.
QString shownText(const std::string& english);

// True while the window shows a translation (German, French), false in English. A translated
// text may need more room than the English geometry gives: only then do boxes grow for it.
bool windowTranslated();

// The progress window's status line for one report, translated: "Updating firmware from
// version: " + version + " (" + progress with one decimal + "%)", or "Finalizing update..."
// from 99.0 on. In English it reads exactly as progressStatusText (update/update_state.h).
QString statusLineText(const std::string& version, double progress);

// The status line while a stop waits for the task in flight: "Stopping after the current step
// (at most N s)…", translated.
QString stoppingText(int boundSeconds);

}  // namespace korvane::ui
