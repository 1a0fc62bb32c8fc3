// The progress window: completion counting, the first failure, the Close
// button and the window's growth, Escape as Close, handlers detached when it goes.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

}  // namespace
}  // namespace pbx
