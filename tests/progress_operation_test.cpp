// The progress of a whole operation with a clock the test drives: one bar
// over every transfer of a read or a send that never moves backwards, the
// time left of the whole operation at the rate measured so far, failed lines
// that carry their reason, and the cancel request from the display.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "protocol/CommKXTDA.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

using std::chrono::milliseconds;

class Recorder : public TProgressDisplay {
public:
    void LineAdded(int, const std::string& text, int) override { Lines.push_back(text); }
    void LineChanged(int index, const std::string& text, int) override { Lines[static_cast<std::size_t>(index)] = text; }
    void ProgressChanged(int position, int maximum) override {
        Positions.push_back(position);
        Maximum = maximum;
    }
    void CloseButtonShown(bool) override {}
    void TimeLeftChanged(int seconds) override { Left.push_back(seconds); }
    void CancelRequested() override { ++Cancels; }
    std::vector<std::string> Lines;
    std::vector<int> Positions;
    std::vector<int> Left;
    int Maximum = 0;
    int Cancels = 0;
};

struct Clocked {
    Clocked() : Tracker(&Comm, &Display) {
        Tracker.Now = [this] { return TProgressTracker::TClock::time_point(Elapsed); };
    }
    // One transfer of `bytes` record-data bytes, reported in `steps` steps
    // of `msPerStep` each.
    void Transfer(int64_t bytes, int steps, int msPerStep, bool ok = true) {
        Comm.OnTransferStart(Comm, ByteString(), static_cast<int>(bytes));
        for (int s = 1; s <= steps; ++s) {
            Elapsed += milliseconds(msPerStep);
            Comm.OnTransferData(Comm, bytes * s / steps, bytes);
            Comm.OnTransferProgress(Comm, static_cast<int>(bytes * s / steps));
        }
        Comm.OnTransferEnd(Comm, ok);
    }
    TKXTDAcomm Comm;
    Recorder Display;
    TProgressTracker Tracker;
    milliseconds Elapsed{0};
};

TEST(OperationProgress, OneBarOverEveryTransferNeverMovesBackwards) {
    Clocked c;
    c.Tracker.BeginOperation(10000);
    c.Tracker.AddStep("Flex numbering..", 2, piBusy);
    c.Transfer(500, 2, 100);
    c.Transfer(1000, 4, 100);
    c.Tracker.AddStep("Extensions..", 2, piBusy);
    c.Transfer(8500, 10, 100);
    ASSERT_FALSE(c.Display.Positions.empty());
    for (std::size_t i = 1; i < c.Display.Positions.size(); ++i)
        EXPECT_GE(c.Display.Positions[i], c.Display.Positions[i - 1]) << "at report " << i;
    EXPECT_EQ(c.Display.Maximum, TProgressTracker::OperationScale);
    EXPECT_EQ(c.Display.Positions.back(), TProgressTracker::OperationScale);
    EXPECT_EQ(c.Tracker.OperationDone(), 10000);
}

TEST(OperationProgress, TimeLeftIsTheRestOfTheWholeOperationAtTheRateSoFar) {
    Clocked c;
    c.Tracker.BeginOperation(100000);
    // 1000 bytes a second in transfers of 5000 bytes.
    c.Transfer(5000, 5, 1000);
    EXPECT_EQ(c.Tracker.SecondsLeft(), 95);  // not 0: the transfer ended, the operation did not
    for (int t = 0; t < 9; ++t) c.Transfer(5000, 5, 1000);
    EXPECT_EQ(c.Tracker.SecondsLeft(), 50);
    // Nothing is shown in the first two seconds (no rate yet): the first
    // figure is that of 2 s in, 98000 bytes at 1000 a second.
    ASSERT_FALSE(c.Display.Left.empty());
    EXPECT_EQ(c.Display.Left.front(), 98);
}

TEST(OperationProgress, TheTimeLeftRisesOnlyForARealSlowdown) {
    Clocked c;
    c.Tracker.BeginOperation(100000);
    c.Transfer(10000, 10, 1000);  // 1000 bytes a second: 90 s left
    EXPECT_EQ(c.Tracker.SecondsLeft(), 90);
    c.Transfer(1000, 1, 1100);  // a slow reply: 89000 x 11.1 / 11000 = 89.8 s, no rise
    const int before = c.Tracker.SecondsLeft();
    EXPECT_LE(before, 90);
    c.Transfer(1000, 1, 1600);  // slower: 88000 x 12.7 / 12000 = 93 s, a rise within 10 %: not shown
    EXPECT_EQ(c.Tracker.SecondsLeft(), before);
    c.Transfer(8000, 1, 40000);  // much slower: 80000 x 52.7 / 20000 = 211 s, shown
    EXPECT_EQ(c.Tracker.SecondsLeft(), 211);
    for (std::size_t i = 1; i < c.Display.Left.size(); ++i) {
        const int rise = c.Display.Left[i] - c.Display.Left[i - 1];
        EXPECT_TRUE(rise <= 0 || rise > 3) << "a rise of " << rise << " s was shown";
    }
}

TEST(OperationProgress, AGrownOperationHoldsTheBarInsteadOfMovingItBack) {
    Clocked c;
    c.Tracker.BeginOperation(1000);
    c.Transfer(600, 3, 100);
    const int before = c.Tracker.Position();
    EXPECT_EQ(before, 600);
    c.Tracker.AddToOperation(1000);  // a later step was larger than planned
    EXPECT_EQ(c.Tracker.Position(), before);
    c.Transfer(200, 1, 100);  // 800 of 2000: the bar waits at 600 until the work passes it
    EXPECT_EQ(c.Tracker.Position(), before);
    c.Transfer(600, 1, 100);  // 1400 of 2000
    EXPECT_EQ(c.Tracker.Position(), 700);
    // More data than any plan said: the total follows, the bar stays at most full.
    c.Transfer(5000, 1, 100);
    EXPECT_EQ(c.Tracker.Position(), TProgressTracker::OperationScale);
    EXPECT_EQ(c.Tracker.OperationSize(), c.Tracker.OperationDone());
}

TEST(OperationProgress, WithoutAnOperationTheBarFollowsEachTransferAsBefore) {
    Clocked c;
    c.Transfer(300, 3, 100);
    EXPECT_EQ(c.Display.Maximum, 300);
    EXPECT_EQ(c.Tracker.Position(), 300);
    EXPECT_FALSE(c.Tracker.InOperation());
}

struct FailureCase {
    const char* Why;            // LastError when the transfer fails
    const char* ExplicitReason; // given to FinishStep, or null for a failed transfer
    const char* Line;
};

class FailedLine : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedLine, CarriesItsReason) {
    const FailureCase& f = GetParam();
    Clocked c;
    c.Tracker.AddStep("Flex buttons..", 1, piBusy);
    c.Comm.LastError = f.Why;
    if (f.ExplicitReason != nullptr)
        c.Tracker.FinishStep(false, f.ExplicitReason);
    else
        c.Transfer(100, 1, 10, false);
    EXPECT_EQ(c.Tracker.Lines().back().Text, f.Line);
    EXPECT_EQ(c.Display.Lines.back(), f.Line);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailedLine,
    ::testing::Values(FailureCase{"no reply within 8000 ms", nullptr, "Flex buttons. Failed! (no reply within 8000 ms)"},
                      FailureCase{"the PBX closed the connection", nullptr,
                                  "Flex buttons. Failed! (the PBX closed the connection)"},
                      FailureCase{"", nullptr, "Flex buttons. Failed!"},
                      FailureCase{"stale words", "the PBX sent data that do not make the whole table",
                                  "Flex buttons. Failed! (the PBX sent data that do not make the whole table)"}));

TEST(OperationProgress, CancelIsAskedThroughTheCommunicationObjectUntilTheTrackerGoes) {
    TKXTDAcomm comm;
    Recorder display;
    {
        TProgressTracker tracker(&comm, &display);
        ASSERT_TRUE(comm.CancelRequested);
        EXPECT_FALSE(comm.StopHere());
        tracker.RequestCancel();
        tracker.RequestCancel();  // a second press changes nothing
        EXPECT_EQ(display.Cancels, 1);
        EXPECT_TRUE(tracker.CancelWasRequested());
        EXPECT_TRUE(comm.StopHere());
        EXPECT_TRUE(comm.Cancelled());
        EXPECT_EQ(comm.LastError, "cancelled by the user");
    }
    // A later operation is not cancelled by an earlier window.
    EXPECT_FALSE(comm.CancelRequested);
    EXPECT_FALSE(comm.StopHere());
}

}  // namespace
}  // namespace pbx
