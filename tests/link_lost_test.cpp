// Whether a failed exchange shows that the link is gone, against pbxsim over
// a real socket and a real pseudo-terminal: a closed connection, a stopped
// PBX, a serial line that went away and a PBX that falls silent count as a
// lost link, with the reason in the link's words; a PBX that answers wrongly
// or refuses does not. A new login clears it. While nothing is exchanged the
// link itself says, without a frame sent, that the PBX closed it.
#include <csignal>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "app/connection_state.h"
#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "support/paths.h"
#include "support/pbxctl_against_sim.h"
#include "support/serial_line.h"
#include "support/spawned_process.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/progress_tracker.h"

namespace pbx::test {
namespace {

const std::string kPassword = "1357";
constexpr int kShortTimeoutMs = 700;

struct LostCase {
    const char* Name;
    int Model;
    std::string Fault;      // pbxsim --fault, on the speed dials' requests; empty for none
    bool StopSimFirst;      // the PBX is stopped after the login
    bool Lost;
    std::string Reason;     // the start of LastError
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.Name; }

class LinkLostLan : public ::testing::TestWithParam<LostCase> {};

TEST_P(LinkLostLan, IsToldApartFromAPbxThatAnswersWrongly) {
    const LostCase& c = GetParam();
    TProgrammedSim sim("link_lost", c.Model, 3, kPassword);
    std::vector<std::string> extra;
    if (!c.Fault.empty()) extra = {"--fault", c.Fault};
    ASSERT_TRUE(sim.Start(extra)) << sim.Error();
    TKXTDAcomm comm;
    comm.PbxModel = c.Model;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = sim.Port();
    comm.LoginRetryPause = 0;
    comm.FailedConnectPause = 0;
    ASSERT_EQ(comm.Connect(kPassword, chLan), crConnected);
    comm.Link()->Timeout = kShortTimeoutMs;
    if (c.StopSimFirst) sim.Stop();

    TTableRegistry registry;
    TRAlist list(comm, registry);
    {
        TProgressTracker tracker(&comm, nullptr);
        EXPECT_FALSE(list.ReadAllFresh(tracker));
        ASSERT_FALSE(tracker.Lines().empty());
        EXPECT_NE(tracker.Lines().back().Text.find("Failed! (" + c.Reason), std::string::npos)
            << tracker.Lines().back().Text;
    }
    EXPECT_EQ(comm.LinkLost(), c.Lost) << comm.LastError;
    EXPECT_EQ(comm.LastError.rfind(c.Reason, 0), 0u) << comm.LastError;
    EXPECT_FALSE(comm.Cancelled());
    // The table that failed says the same.
    const TPbxBaseData* failed = c.StopSimFirst ? static_cast<TPbxBaseData*>(registry.FlexNumber) : registry.SpeedDials;
    const TTableReadState& state = list.ReadStateOf(failed);
    EXPECT_EQ(state.State, TReadState::Failed);
    EXPECT_EQ(state.LinkLost, c.Lost);
    EXPECT_EQ(state.Reason, comm.LastError);
    if (!c.StopSimFirst) {
        EXPECT_TRUE(list.IsRead(registry.ExtParameters));
    }

    // A new login on a PBX that answers clears it.
    comm.Disconnect();
    if (!c.StopSimFirst) sim.Stop();
    ASSERT_TRUE(sim.Start()) << sim.Error();
    comm.IpPort = sim.Port();
    ASSERT_EQ(comm.Connect(kPassword, chLan), crConnected);
    EXPECT_FALSE(comm.LinkLost());
    comm.Disconnect();
}

const std::string kSpeedDials = "42010400";

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLostLan,
    ::testing::Values(
        LostCase{"closed", 1, "drop@block=" + kSpeedDials, false, true, "the PBX closed the connection"},
        LostCase{"stopped", 5, "", true, true, "the PBX closed the connection"},
        LostCase{"silent", 1, "silence@block=" + kSpeedDials, false, true,
                 "no reply within " + std::to_string(kShortTimeoutMs) + " ms"},
        LostCase{"silent_whole", 5, "silence@block=" + kSpeedDials, false, true,
                 "no reply within " + std::to_string(kShortTimeoutMs) + " ms"},
        LostCase{"damaged", 1, "checksum@block=" + kSpeedDials, false, false,
                 "the read of block " + kSpeedDials + " was asked for 4 times and every reply arrived damaged"},
        LostCase{"refused", 5, "refuse@block=" + kSpeedDials, false, false, "the PBX refused the read"}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.Name); });

// The serial line: the PBX's end of the pseudo-terminal goes away.
TEST(LinkLostSerial, ALineThatGoesAwayIsALostLink) {
    char dir[] = "/tmp/link_lost_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string line = std::string(dir) + "/pbx";
    SpawnedProcess sim(ToolPath("pbxsim"), {"--serial-link", line, "--model", "1", "--password", kPassword});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ASSERT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
    TKXTDAcomm comm;
    comm.PbxModel = 1;
    UseSerialLine(comm, line);
    comm.LoginRetryPause = 0;
    comm.FailedConnectPause = 0;
    ASSERT_EQ(comm.Connect(kPassword, chRS232), crConnected);
    sim.Signal(SIGKILL);
    sim.Wait(10000);
    TSpeedDials table(comm, nullptr);
    EXPECT_FALSE(table.ReadFromPBX());
    EXPECT_TRUE(comm.LinkLost());
    EXPECT_EQ(comm.LastError, "the serial line was lost");
    comm.Disconnect();
    ::unlink(line.c_str());
    ::rmdir(dir);
}

// Asks the idle link every 5 ms until it says it is gone (at most 5 s): the reason.
std::string IdleReasonOnceLost(TKXTDAcomm& comm) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string reason;
    while ((reason = IdleLinkLostReason(comm)).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reason;
}

TEST(IdleLinkLost, AClosedConnectionIsSeenWithoutAFrameSent) {
    TProgrammedSim sim("idle_lost", 1, 3, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TKXTDAcomm comm;
    comm.PbxModel = 1;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = sim.Port();
    ASSERT_EQ(comm.Connect(kPassword, chLan), crConnected);
    EXPECT_EQ(IdleLinkLostReason(comm), "");
    sim.Stop();
    EXPECT_EQ(IdleReasonOnceLost(comm), "the PBX closed the connection");
    EXPECT_FALSE(comm.LinkLost());  // nothing was exchanged
    comm.Disconnect();
}

TEST(IdleLinkLost, ASerialLineThatHangsUpIsSeenWithoutAFrameSent) {
    char dir[] = "/tmp/link_lost_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string line = std::string(dir) + "/pbx";
    SpawnedProcess sim(ToolPath("pbxsim"), {"--serial-link", line, "--model", "1", "--password", kPassword});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ASSERT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
    TKXTDAcomm comm;
    comm.PbxModel = 1;
    UseSerialLine(comm, line);
    ASSERT_EQ(comm.Connect(kPassword, chRS232), crConnected);
    EXPECT_EQ(IdleLinkLostReason(comm), "");
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(10000), 0);
    EXPECT_EQ(IdleReasonOnceLost(comm), "the serial line was lost");
    comm.Disconnect();
    ::unlink(line.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace pbx::test
