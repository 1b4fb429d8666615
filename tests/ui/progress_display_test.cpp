// What the progress window shows for the worker's reports, and which reports reach it.
#include <QLabel>
#include <QProgressBar>

#include <thread>

#include "ui/progress_display.h"
#include "update/update_state.h"
#include "window_fixture.h"

namespace korvane::testing {
namespace {

// Adds to the window fixture two things: a way to report progress from another thread, as the
// worker does, and readers for the status line and the bar of the progress window.
class ProgressDisplayTest : public WindowTest {
 protected:
  // A report from a worker thread, then the GUI thread's turn to show it.
  void reportFromWorker(double value) {
    // The worker thread is joined before events are processed, so whatever the call hands to the
    // GUI thread is already waiting and processEvents delivers it. The text passed in is not what
    // the line shows; the line is built from the state's version and the value.
    std::thread([this, value] { window->callbackUpdateProgress("status text that is never shown", value); }).join();
    QCoreApplication::processEvents();
  }
  QString statusLine() const { return progress()->txtTitle2()->text(); }
  int bar() const { return progress()->progressBar()->value(); }
};

struct StatusCase {
  double progress;
  const char* version;
  const char* expected;
  int bar;
};

TEST_F(ProgressDisplayTest, StatusLineAndBarForEachReport) {
  // The text keeps one decimal, so 98.99 shows as 99.0% while the bar takes 99. From 99.0 on the
  // text becomes the finalizing line. An empty version leaves two spaces before the bracket.
  const StatusCase cases[] = {
      {45.0, "1234", "Updating firmware from version: 1234 (45.0%)", 45},
      {98.99, "1234", "Updating firmware from version: 1234 (99.0%)", 99},
      {99.0, "1234", "Finalizing update...", 99},
      {100.0, "1234", "Finalizing update...", 100},
      {12.0, "", "Updating firmware from version:  (12.0%)", 12},
  };
  window->showProgressDialog();
  for (const StatusCase& c : cases) {
    window->state().setStrVersion(c.version);
    reportFromWorker(c.progress);
    EXPECT_EQ(statusLine().toStdString(), c.expected) << c.progress;
    EXPECT_EQ(bar(), c.bar) << c.progress;
  }
}

TEST_F(ProgressDisplayTest, ReportsOutsideTheProgressDisplayChangeNothing) {
  progress()->txtTitle2()->setText(QStringLiteral("before"));
  reportFromWorker(30.0);
  EXPECT_EQ(statusLine(), QStringLiteral("before"));

  window->showProgressDialog();
  window->closeProgressDialog();
  reportFromWorker(40.0);
  EXPECT_EQ(statusLine(), QStringLiteral("before"));
  EXPECT_FALSE(window->state().isProgressDisplayed());
}

// Showing the window again zeroes the bar but leaves the last run's text in place.
TEST_F(ProgressDisplayTest, NewRunResetsTheBarKeepsTheOldLineAndShowsItsFirstReport) {
  window->state().setStrVersion("0100");
  window->showProgressDialog();
  reportFromWorker(50.0);
  window->closeProgressDialog();

  window->showProgressDialog();
  EXPECT_EQ(bar(), 0);
  EXPECT_EQ(statusLine().toStdString(), "Updating firmware from version: 0100 (50.0%)");
  // This report still gets through although it equals the last one, so the memory of the last
  // report does not carry into the new run.
  reportFromWorker(50.0);  // the same value as the last run's last report
  EXPECT_EQ(bar(), 50);
}

// 10.5 keeps the bar at 10 but changes the text. 99.0 and 100.0 share the finalizing text but move
// the bar. forget() makes the next report pass like a first one.
TEST(ProgressReportFilter, PassesOnlyReportsThatChangeTheDisplay) {
  ui::ProgressReportFilter filter;
  EXPECT_TRUE(filter.changesDisplay(10.0));
  EXPECT_FALSE(filter.changesDisplay(10.0));
  EXPECT_TRUE(filter.changesDisplay(10.5));  // same bar, new text
  EXPECT_TRUE(filter.changesDisplay(99.0));
  EXPECT_TRUE(filter.changesDisplay(100.0));  // same text, new bar
  EXPECT_FALSE(filter.changesDisplay(100.0));
  filter.forget();
  EXPECT_TRUE(filter.changesDisplay(100.0));
}

}  // namespace
}  // namespace korvane::testing
