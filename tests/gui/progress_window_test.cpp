// The progress window: completion counting, the first failure, the Close
// button and the window's growth, Escape as Close, handlers detached when it
// goes, and no time left shown once the operation stopped or failed.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "protocol/CommKXTDA.h"
#include "support/gui_driver.h"
#include "views/qt/Info_progress.h"

namespace pbx {
namespace {

// The three transfer events as the communication object raises them.
void Start(TKXTDAcomm& comm, int total) { comm.OnTransferStart(comm, ByteString(), total); }
void End(TKXTDAcomm& comm, bool ok) { comm.OnTransferEnd(comm, ok); }

TEST(ProgressWindow, AStepOfTwoTransfersEndsWithTheSecond) {
    TKXTDAcomm comm;
    TInfoProgress progress(&comm);
    progress.show();
    EXPECT_EQ(progress.windowTitle(), "Progress");
    EXPECT_EQ(progress.size(), QSize(257, 250));
    progress.AddStep("Extensions..", 2);
    Start(comm, 10);
    comm.OnTransferProgress(comm, 4);
    EXPECT_EQ(progress.Tracker().Position(), 4);
    End(comm, true);
    EXPECT_EQ(progress.Lines(), QStringList{"Extensions.."});
    End(comm, true);
    EXPECT_EQ(progress.Lines(), QStringList{"Extensions. Ok"});
    EXPECT_FALSE(progress.CloseButtonVisible());
    EXPECT_FALSE(progress.findChild<QPushButton*>("CloseBtn")->isVisible());
    // Without the Close button the wait returns at once.
    progress.WaitForClose();
}

TEST(ProgressWindow, ALongTransferShowsItsTimeLeftInTheBar) {
    TInfoProgress progress(nullptr);
    auto* bar = progress.findChild<QProgressBar*>("ProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isTextVisible());
    progress.ProgressChanged(1000, 40000);
    progress.TimeLeftChanged(185);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), "3 min 05 s left");
    progress.TimeLeftChanged(-1);
    EXPECT_FALSE(bar->isTextVisible());
}

TEST(ProgressWindow, TheFirstFailureMarksTheLineAndShowsClose) {
    TKXTDAcomm comm;
    TInfoProgress progress(&comm);
    progress.show();
    progress.AddStep("Flex numbering..", 2);
    End(comm, true);
    End(comm, true);
    progress.AddStep("Extensions..", 2);
    End(comm, false);
    EXPECT_EQ(progress.Lines(), (QStringList{"Flex numbering. Ok", "Extensions. Failed!"}));
    EXPECT_TRUE(progress.CloseButtonVisible());
    EXPECT_TRUE(progress.findChild<QPushButton*>("CloseBtn")->isVisible());
    EXPECT_EQ(progress.size(), QSize(257, 250 + 34));
    // A later success on the same line changes nothing; a later failure keeps it failed.
    End(comm, true);
    EXPECT_EQ(progress.Lines().last(), "Extensions. Failed!");
    EXPECT_EQ(progress.Tracker().FirstFailure(), "Extensions..");
    // Close ends the wait.
    QTimer::singleShot(50, &progress, [&] { progress.findChild<QPushButton*>("CloseBtn")->click(); });
    progress.WaitForClose();
    EXPECT_FALSE(progress.isVisible());
}

TEST(ProgressWindow, EscapeEndsTheWaitLikeClose) {
    TInfoProgress progress(nullptr);
    progress.show();
    progress.AddStep("Connect..", 1);
    progress.FinishStep(false);
    progress.ShowCloseButton(true);
    EXPECT_EQ(progress.Lines(), QStringList{"Connect. Failed!"});
    QTimer::singleShot(50, &progress, [&] { QTest::keyClick(&progress, Qt::Key_Escape); });
    progress.WaitForClose();
    EXPECT_FALSE(progress.isVisible());
}

TEST(ProgressWindow, DestroyingItDetachesItsHandlers) {
    TKXTDAcomm comm;
    {
        TInfoProgress progress(&comm);
        EXPECT_TRUE(static_cast<bool>(comm.OnTransferStart));
        EXPECT_TRUE(static_cast<bool>(comm.OnTransferProgress));
        EXPECT_TRUE(static_cast<bool>(comm.OnTransferEnd));
    }
    EXPECT_FALSE(static_cast<bool>(comm.OnTransferStart));
    EXPECT_FALSE(static_cast<bool>(comm.OnTransferProgress));
    EXPECT_FALSE(static_cast<bool>(comm.OnTransferEnd));
}

// While the operation runs, the three ways to stop all ask it to stop at its
// next request: the window stays (the request in flight finishes) and says so.
struct StopCase {
    const char* Name;
    std::function<void(TInfoProgress&)> Stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

class StopWhileItRuns : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopWhileItRuns, AsksTheOperationToStopAndStays) {
    TKXTDAcomm comm;
    TInfoProgress progress(&comm);
    progress.EnableCancel();
    progress.show();
    progress.AddStep("Speed dials..", 1);
    Start(comm, 100);
    auto* cancel = progress.findChild<QPushButton*>("CancelBtn");
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_FALSE(comm.CancelRequested());
    GetParam().Stop(progress);
    EXPECT_TRUE(comm.CancelRequested());  // the question the transfers ask between requests
    EXPECT_TRUE(progress.isVisible());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), "Stopping..");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopWhileItRuns,
    ::testing::Values(StopCase{"CancelButton", [](TInfoProgress& p) { p.findChild<QPushButton*>("CancelBtn")->click(); }},
                      StopCase{"Escape", [](TInfoProgress& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
                      StopCase{"CloseBox", [](TInfoProgress& p) { p.close(); }}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// How an operation under way ends early: the window must drop its "… s left".
struct EndCase {
    const char* Name;
    std::function<void(TKXTDAcomm&, TInfoProgress&)> End;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class TimeLeftAfterTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TimeLeftAfterTheEnd, IsCleared) {
    TKXTDAcomm comm;
    TInfoProgress progress(&comm);
    progress.EnableCancel();
    progress.show();
    std::chrono::seconds elapsed{0};
    progress.Tracker().Now = [&] { return TProgressTracker::TClock::time_point(elapsed); };
    auto* bar = progress.findChild<QProgressBar*>("ProgressBar");
    progress.Tracker().BeginOperation(1000);
    progress.AddStep("Extensions..", 1);
    Start(comm, 1000);
    elapsed = std::chrono::seconds(10);
    comm.OnTransferData(comm, 400, 1000);
    // 400 bytes in 10 s: 600 more take 15 s.
    ASSERT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), "15 s left");
    GetParam().End(comm, progress);
    EXPECT_EQ(progress.Tracker().SecondsLeft(), -1);
    EXPECT_FALSE(bar->isTextVisible()) << bar->text().toStdString();
    EXPECT_TRUE(progress.CloseButtonVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TimeLeftAfterTheEnd,
    ::testing::Values(
        // Cancel: the transfer stops at its next request and fails as cancelled.
        EndCase{"Stopped",
                [](TKXTDAcomm& comm, TInfoProgress& progress) {
                    progress.findChild<QPushButton*>("CancelBtn")->click();
                    End(comm, false);
                }},
        EndCase{"TransferFailed", [](TKXTDAcomm& comm, TInfoProgress&) { End(comm, false); }},
        // An error raised outside a transfer: a note, and Close.
        EndCase{"RaisedError",
                [](TKXTDAcomm&, TInfoProgress& progress) {
                    progress.AddNote("the table holds a record of another size");
                    progress.ShowCloseButton(true);
                }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
