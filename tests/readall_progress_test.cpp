// The progress tracker: line texts, completion counting, first failure, the
// Close button, the progress bar, and detaching from the communication object.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

using test::FakeOp;
using test::TFakeComm;

// Records what a window would show.
class TRecordingDisplay : public TProgressDisplay {
public:
    std::vector<std::string> Events;
    std::vector<std::pair<std::string, int>> Lines;
    bool Close = false;
    int Position = -1, Maximum = -1, Pumps = 0;

    void LineAdded(int index, const std::string& text, int image) override {
        EXPECT_EQ(index, static_cast<int>(Lines.size()));
        Lines.emplace_back(text, image);
        Events.push_back("add " + text);
    }
    void LineChanged(int index, const std::string& text, int image) override {
        Lines.at(static_cast<size_t>(index)) = {text, image};
        Events.push_back("set " + text + " " + std::to_string(image));
    }
    void ProgressChanged(int position, int maximum) override {
        Position = position;
        Maximum = maximum;
    }
    void CloseButtonShown(bool shown) override { Close = shown; }
    void ProcessEvents() override { ++Pumps; }
};

TEST(ProgressTracker, LineTextRule) {
    struct Case {
        std::string Caption;
        bool Ok;
        std::string Text;
    } cases[] = {
        {"Extensions..", true, "Extensions. Ok"},
        {"Extensions..", false, "Extensions. Failed!"},
        {"Connect", true, "Connect. Ok"},
        {"A..B..", true, "AB... Ok"},  // only the first ".." goes
        {"", false, ". Failed!"},
    };
    for (const Case& c : cases) EXPECT_EQ(TProgressTracker::FinishedText(c.Caption, c.Ok), c.Text) << c.Caption;
}

TEST(ProgressTracker, StepIsDoneAfterItsCountOfTransfers) {
    TFakeComm comm;
    comm.Store[Bytes({0x25, 0x0A, 0x02, 0x00})] = ByteString(100, 'x');
    TRecordingDisplay display;
    TProgressTracker tracker(&comm, &display);
    EXPECT_FALSE(display.Close);
    tracker.AddStep("Extensions..", 2, piBusy);
    EXPECT_EQ(tracker.Pending(), 2);
    EXPECT_GE(display.Pumps, 1);
    ByteString data;
    const ByteString address = Bytes({0x02, 0x02, 0x25, 0x0A, 0x02, 0x00});
    ASSERT_TRUE(comm.ReadBlock(address, 0, 1, 80, data));
    EXPECT_EQ(display.Maximum, 80);
    EXPECT_EQ(display.Position, 80);
    EXPECT_EQ(display.Lines.back(), (std::pair<std::string, int>{"Extensions..", piBusy}));
    ASSERT_TRUE(comm.ReadBlock(address, 0, 1, 16, data));
    EXPECT_EQ(display.Lines.back(), (std::pair<std::string, int>{"Extensions. Ok", piDone}));
    EXPECT_EQ(tracker.Pending(), 0);
    // A further successful transfer leaves the line alone; a failed one rewrites it.
    ASSERT_TRUE(comm.ReadBlock(address, 0, 1, 16, data));
    EXPECT_EQ(display.Lines.back().first, "Extensions. Ok");
    comm.RefuseRequest(4);
    EXPECT_FALSE(comm.ReadBlock(address, 0, 1, 16, data));
    EXPECT_EQ(display.Lines.back(), (std::pair<std::string, int>{"Extensions. Failed!", piFailed}));
    EXPECT_TRUE(display.Close);
    EXPECT_TRUE(tracker.CloseButtonVisible());
    EXPECT_EQ(tracker.FirstFailure(), "Extensions..");
}

// A table read of several requests (the keys of model 1 take three) is "Ok"
// only once its last request is over: a refusal of the last one never
// follows an "Ok" line.
TEST(ProgressTracker, ReadAllMarksATableWhenItsLastRequestIsOver) {
    for (const bool refuseLast : {false, true}) {
        TFakeComm comm(1);
        comm.Store = MakeProgrammeBlocks(1, 1);
        if (refuseLast) comm.Refuse(FakeOp::ReadBlock, Bytes({0x43, 0x08, 0x01, 0x00}), 3);
        TTableRegistry registry;
        TRAlist list(comm, registry);
        TRecordingDisplay display;
        TProgressTracker tracker(&comm, &display);
        EXPECT_EQ(list.ReadAllFresh(tracker), !refuseLast) << comm.Log();
        const std::vector<std::string> keyEvents = [&] {
            std::vector<std::string> events;
            for (const std::string& e : display.Events)
                if (e.find("Flex buttons") != std::string::npos) events.push_back(e);
            return events;
        }();
        ASSERT_GE(keyEvents.size(), 2u);
        EXPECT_EQ(keyEvents.front(), "add Flex buttons..");
        EXPECT_EQ(keyEvents.back(), refuseLast ? "set Flex buttons. Failed! 2" : "set Flex buttons. Ok 1");
        // Never "Ok" before the end, and never "Ok" at all when the last request failed.
        for (size_t i = 1; i + 1 < keyEvents.size(); ++i) EXPECT_EQ(keyEvents[i], keyEvents.back());
        if (refuseLast) {
            EXPECT_EQ(std::count(keyEvents.begin(), keyEvents.end(), "set Flex buttons. Ok 1"), 0);
        }
        EXPECT_EQ(comm.RequestsOf(FakeOp::ReadBlock).size() >= 3, true);
    }
}

TEST(ProgressTracker, FirstFailedTransferMarksTheLineAtOnce) {
    TFakeComm comm;
    TRecordingDisplay display;
    TProgressTracker tracker(&comm, &display);
    tracker.AddStep("Connect..", 1, piBusy);
    tracker.FinishStep(true);
    tracker.AddStep("Extensions..", 2, piBusy);
    ByteString data;
    EXPECT_FALSE(comm.ReadWholeBlock(Bytes({0x25, 0x0A, 0x02, 0x00}), data));  // nothing stored: refused
    EXPECT_EQ(tracker.Pending(), 1);
    ASSERT_EQ(tracker.Lines().size(), 2u);
    EXPECT_EQ(tracker.Lines()[0].Text, "Connect. Ok");
    EXPECT_EQ(tracker.Lines()[1].Text, "Extensions. Failed!");
    EXPECT_EQ(tracker.Lines()[1].Image, piFailed);
    EXPECT_TRUE(display.Close);
    std::vector<std::string> expected = {"add Connect..", "set Connect. Ok 1", "add Extensions..",
                                         "set Extensions. Failed! 2"};
    EXPECT_EQ(display.Events, expected);
}

TEST(ProgressTracker, EmptyListAndNoDisplay) {
    TProgressTracker tracker(nullptr, nullptr);
    tracker.FinishStep(false);
    EXPECT_TRUE(tracker.Lines().empty());
    EXPECT_TRUE(tracker.FirstFailure().empty());
    tracker.TransferEnd(false);
    EXPECT_TRUE(tracker.CloseButtonVisible());
}

TEST(ProgressTracker, DestroyingItDetachesFromTheCommObject) {
    TFakeComm comm;
    {
        TProgressTracker tracker(&comm, nullptr);
        EXPECT_TRUE(comm.OnTransferStart && comm.OnTransferProgress && comm.OnTransferEnd);
    }
    EXPECT_FALSE(comm.OnTransferStart || comm.OnTransferProgress || comm.OnTransferEnd);
    ByteString data;
    EXPECT_FALSE(comm.ReadWholeBlock(Bytes({1, 2, 3, 4}), data));  // reaches no freed tracker
}

// A job's tracker inside a window's hands Cancel back to the window's when it
// ends, in whichever order the two end; the link never reaches a freed one.
TEST(ProgressTracker, InnerTrackersHandTheLinkBackInEitherOrder) {
    for (const bool outerFirst : {false, true}) {
        SCOPED_TRACE(outerFirst ? "the outer one ends first" : "the inner one ends first");
        TFakeComm comm;
        auto outer = std::make_unique<TProgressTracker>(&comm, nullptr);
        outer->RequestCancel();
        auto inner = std::make_unique<TProgressTracker>(&comm, nullptr);
        EXPECT_FALSE(comm.CancelRequested());  // the inner one's own Cancel
        if (outerFirst) {
            outer.reset();
            EXPECT_FALSE(comm.CancelRequested());  // still the inner one's
            inner.reset();
            EXPECT_FALSE(comm.OnTransferStart || comm.CancelRequested);
        } else {
            inner.reset();
            ASSERT_TRUE(comm.CancelRequested);
            EXPECT_TRUE(comm.CancelRequested());  // the outer one's again
            outer.reset();
            EXPECT_FALSE(comm.OnTransferStart || comm.CancelRequested);
        }
        ByteString data;
        EXPECT_FALSE(comm.ReadWholeBlock(Bytes({1, 2, 3, 4}), data));  // reaches no freed tracker
    }
}

}  // namespace
}  // namespace pbx
