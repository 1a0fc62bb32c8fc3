// What a serial line really costs: pbxsim --line-bps holds the bytes of both
// directions for 10 bits each over a real pseudo-terminal (and over the LAN), and the progress
// tracker estimates the time left of a long transfer from the rate so far.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/Pipe_RS232.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxProgramme.h"
#include "simulator/line_pace.h"
#include "support/paths.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

using namespace std::chrono_literals;
using test::SpawnedProcess;

// ---- the pace of a line ----

TEST(LinePace, BytesTakeTenBitsEachOneAfterTheOther) {
    TLinePace line(9600);
    const auto t0 = TLinePace::TClock::time_point{} + 10s;
    EXPECT_EQ(line.Duration(960), 1s);
    EXPECT_EQ(line.Through(t0, 960), t0 + 1s);
    // Bytes ready while the line is still busy wait for it.
    EXPECT_EQ(line.Through(t0 + 500ms, 96), t0 + 1100ms);
    // A line that was idle starts at once.
    EXPECT_EQ(line.Through(t0 + 5s, 48), t0 + 5050ms);
    TLinePace unlimited;
    EXPECT_EQ(unlimited.Through(t0, 1000000), t0);
}

// ---- time left ----

class RecordingDisplay : public TProgressDisplay {
public:
    void LineAdded(int, const std::string&, int) override {}
    void LineChanged(int, const std::string&, int) override {}
    void ProgressChanged(int, int) override {}
    void CloseButtonShown(bool) override {}
    void TimeLeftChanged(int seconds) override { Left.push_back(seconds); }
    std::vector<int> Left;
};

TEST(TimeLeft, BytesToGoAtTheMeasuredRateOnceATransferRunsLong) {
    RecordingDisplay display;
    TProgressTracker tracker(nullptr, &display);
    auto now = TProgressTracker::TClock::time_point{} + 100s;
    tracker.Now = [&now] { return now; };
    tracker.AddStep("Dial strings..", 1, piBusy);
    tracker.TransferStart("", 72000);
    now += 1s;
    tracker.TransferProgress(1000);  // too early to say
    EXPECT_EQ(tracker.SecondsLeft(), -1);
    now += 1500ms;
    tracker.TransferProgress(2500);  // 2.5 s for 2500 bytes: 69500 bytes to go
    EXPECT_EQ(tracker.SecondsLeft(), 70);
    EXPECT_EQ(TProgressTracker::TimeLeftText(tracker.SecondsLeft()), "1 min 10 s left");
    now += 67500ms;
    tracker.TransferProgress(70000);
    EXPECT_EQ(tracker.SecondsLeft(), 2);
    tracker.TransferEnd(true);
    EXPECT_EQ(tracker.SecondsLeft(), -1);
    EXPECT_EQ(display.Left, (std::vector<int>{70, 2, -1}));
    // A new transfer starts without an estimate.
    tracker.TransferStart("", 10);
    now += 3s;
    tracker.TransferProgress(10);
    EXPECT_EQ(tracker.SecondsLeft(), -1);
}

TEST(TimeLeft, Texts) {
    EXPECT_EQ(TProgressTracker::TimeLeftText(-1), "");
    EXPECT_EQ(TProgressTracker::TimeLeftText(0), "0 s left");
    EXPECT_EQ(TProgressTracker::TimeLeftText(59), "59 s left");
    EXPECT_EQ(TProgressTracker::TimeLeftText(125), "2 min 05 s left");
}

// ---- pbxsim --line-bps over a pseudo-terminal and over the LAN ----

const ByteString kId = Bytes({0, 0, 0, 0x10});

// true: the serial line (a pseudo-terminal); false: loopback TCP.
class PacedLine : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char dir[] = "/tmp/changed_records_line_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        Dir = dir;
        LinkPath = Dir + "/pbx";
        StatePath = Dir + "/state.pbx";
        TPbxProgramme p;
        ByteString image;
        for (int i = 0; i < 2400; ++i) image.push_back(static_cast<char>(i / 7));
        p.Set(kId, image);
        p.Save(StatePath);
        RegisterRS232Channel();
        Comm.LoginRetryPause = 0;
        Comm.FailedConnectPause = 0;
        Comm.SerialDevice = LinkPath;
        Comm.IpAddress = "127.0.0.1";
        Comm.PbxModel = 1;
    }
    void TearDown() override {
        if (Comm.LoggedIn) Comm.Disconnect();
        if (Sim) {
            Sim->Signal(SIGTERM);
            Sim->Wait(10000);
        }
        Sim.reset();
        for (const auto& f : {StatePath, LinkPath}) ::unlink(f.c_str());
        ::rmdir(Dir.c_str());
    }
    // Seconds a read of the whole block takes over a line of that speed (0: unpaced).
    double ReadSeconds(long bps) {
        const bool serial = GetParam();
        std::vector<std::string> args = {"--model", "1", "--state", StatePath};
        const std::vector<std::string> front = {serial ? "--serial-link" : "--lan", serial ? LinkPath : "127.0.0.1:0"};
        args.insert(args.end(), front.begin(), front.end());
        if (bps > 0) args.insert(args.end(), {"--line-bps", std::to_string(bps)});
        Sim = std::make_unique<SpawnedProcess>(test::ToolPath("pbxsim"), args);
        EXPECT_TRUE(Sim->WaitForOutput(serial ? "pbxsim: serial line" : "pbxsim: listening on", 10000)) << Sim->Errors();
        if (!serial) {
            const std::string out = Sim->Output();
            Comm.IpPort = std::atoi(out.substr(out.rfind(':') + 1).c_str());
        }
        EXPECT_EQ(Comm.Connect("8052", serial ? chRS232 : chLan), crConnected);
        ByteString data;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Comm.ReadBlock(Bytes({0, 0}) + kId, 0, 100, 24, data));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(data.size(), 2400u);
        Comm.Disconnect();
        Sim->Signal(SIGTERM);
        EXPECT_EQ(Sim->Wait(10000), 0) << Sim->Errors();
        Sim.reset();
        return seconds;
    }

    std::string Dir, LinkPath, StatePath;
    std::unique_ptr<SpawnedProcess> Sim;
    TKXTDAcomm Comm;
};

TEST_P(PacedLine, AReadTakesAtLeastItsBytesAtTheLineSpeed) {
    // 2400 data bytes alone are 24000 bits: 1.25 s at 19200 bit/s, with the
    // frames' own bytes and the PC's request and acknowledgements on top.
    const double paced = ReadSeconds(19200);
    EXPECT_GE(paced, 1.25);
    EXPECT_LT(paced, 4.0);
    const double unpaced = ReadSeconds(0);
    EXPECT_LT(unpaced, 0.5);
}

INSTANTIATE_TEST_SUITE_P(SerialAndLan, PacedLine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Lan"; });

}  // namespace
}  // namespace pbx
