// What a PBX sends cannot break our output, and nothing reports success that
// did not happen: a firmware text full of control bytes, a PBX that floods a
// block read, the exit status of pbxctl info under every fault the simulator
// commits, code pages refused before the link opens, and a USB stand-in that
// names no maker.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/KXTDA_USB.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxEngine.h"
#include "simulator/PbxFaults.h"
#include "support/elapsed.h"
#include "support/engine_link.h"
#include "support/file_text.h"
#include "support/paths.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "support/sim_data.h"
#include "support/spawned_process.h"

namespace pbx {
namespace {

using test::Clock;
using test::MsSince;
using test::ProgramResult;
using test::TSimProcess;


// A password file for pbxctl, removed with the object.
struct PasswordFile {
    std::string Path =
        (std::filesystem::temp_directory_path() / ("pbxctl_safety_" + std::to_string(::getpid()) + ".pw")).string();
    PasswordFile() { std::ofstream(Path) << "8052\n"; }
    ~PasswordFile() { std::filesystem::remove(Path); }
};

// ---- A block read the PBX never ends ------------------------------------------------

TEST(PbxSafety, AFloodedBlockReadFailsWithinOneFrameOfTheRequest) {
    for (int channel : {chLan, chRS232, chUsb}) {
        SCOPED_TRACE(channel);
        TPbxEngineSettings settings;
        settings.Faults.push_back(ParseFault("flood@block=0000012C"));
        TPbxProgramme programme;
        programme.Set(test::kId, test::Pattern(4000));
        test::TInProcessPbx pbx(settings, programme);
        TKXTDAcomm comm;
        pbx.Install(comm, 2000);
        ASSERT_EQ(comm.Connect("8052", channel), crConnected);
        int received = 0;
        comm.OnTransferProgress = [&](TKXTDAcomm&, int done) { received = done; };
        ByteString data;
        const auto start = Clock::now();
        EXPECT_FALSE(comm.ReadBlock(test::kAddress, 0, 20, 16, data));  // 320 bytes asked for
        EXPECT_LT(MsSince(start), 1500);
        EXPECT_LE(received, 320 + 255);  // the frames counted before the one too many
        EXPECT_TRUE(data.empty());
        EXPECT_NE(comm.LastError.find("320 were asked for"), std::string::npos) << comm.LastError;
        comm.Disconnect();
    }
}

TEST(PbxSafety, TheFloodFaultIsNamedLikeTheOthers) {
    const TFault fault = ParseFault("flood@block=0000012C");
    EXPECT_EQ(fault.Kind, TFaultKind::Flood);
    EXPECT_EQ(fault.Text(), "flood@block=0000012C");
    EXPECT_NE(FaultHelp().find("flood"), std::string::npos);
}

// ---- Control bytes from the PBX reach no terminal ---------------------------------

TEST(PbxSafety, AFirmwareTextFullOfControlBytesIsPrintedEscaped) {
    PasswordFile pw;
    // CR, LF, BEL and an escape sequence that would clear the screen.
    TSimProcess sim({"--model", "1", "--firmware", "A\rB\nC\a\x1B[2J"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const ProgramResult r = test::RunPbxctl(sim.Port(), 1, pw.Path, {"info"}, 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.All();
    const auto lines = test::Lines(r.Out);
    ASSERT_EQ(lines.size(), 3u) << r.Out;
    EXPECT_EQ(lines[0], "Firmware: A\\rB\\nC\\x07\\x1B[2J");
    for (char c : r.Out) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << int(c);
}

// ---- Names that would split a TSV row ------------------------------------------------

TEST(PbxSafety, ANameWithTabLineFeedAndNulKeepsItsRowAndColumns) {
    using namespace std::string_literals;
    test::TProgrammedSim sim("pbxctl_safety_tsv", 5, 7, "8052");
    ASSERT_TRUE(sim.Start()) << sim.Error();
    {
        // The PBX stores whatever bytes it is given: here through the library.
        test::TPbxTables pbx(5, sim.Port(), "8052");
        ASSERT_EQ(pbx.Comm.Connect("8052", chLan), crConnected);
        ASSERT_EQ(pbx.Registry.ExtParameters->SetExtName(0, "A\tB\nC\0D\\E"s), 0);
        ASSERT_TRUE(pbx.Registry.ExtParameters->WriteToPBX());
        pbx.Comm.Disconnect();
    }
    const ProgramResult r = sim.Ctl({"show", "extensions"}, 60000);
    ASSERT_EQ(r.ExitCode, 0) << r.All();
    const auto lines = test::Lines(r.Out);
    ASSERT_GE(lines.size(), 2u);
    const std::string& row = lines[1];  // the first extension, after the header
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 3) << row;  // #, Extension, Name, COS
    EXPECT_NE(row.find("\tA\\tB\\nC\\0D\\\\E\t"), std::string::npos) << row;
    for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
}

// ---- pbxctl info under every fault kind ---------------------------------------------

struct InfoFault {
    const char* Fault;
    int Exit;              // pbxctl info's exit status
    const char* Says;      // on standard error, when it fails
};

void PrintTo(const InfoFault& c, std::ostream* os) { *os << c.Fault; }

class InfoUnderFault : public ::testing::TestWithParam<InfoFault> {};

// Frame 1 is the login, 2 the firmware query, 3 the PBX type query.
const InfoFault kInfoFaults[] = {
    {"silence@frame=2", 4, "no reply within 8000 ms"},
    {"drop@frame=2", 4, "the PBX closed the connection"},
    {"drop@frame=1", 4, "closed the connection during the login: another programming session may be active"},
    {"checksum@frame=3", 4, "no reply within 8000 ms"},
    {"stray@frame=2", 4, "no reply within 8000 ms"},
    {"wrongack@frame=2", 0, ""},
    {"refusewrite@frame=2", 0, ""},
    {"refuse@frame=2", 0, ""},
    {"flood@frame=2", 0, ""},
};

TEST_P(InfoUnderFault, ExitStatusSaysWhatHappened) {
    const InfoFault& c = GetParam();
    PasswordFile pw;
    TSimProcess sim({"--model", "1", "--fault", c.Fault});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const auto start = Clock::now();
    const ProgramResult r = test::RunPbxctl(sim.Port(), 1, pw.Path, {"info"}, 60000);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.All();
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    if (c.Exit != 0) {
        EXPECT_NE(r.Err.find("pbxctl: "), std::string::npos);
    }
    // One link time-out at most for the query that went wrong (8 s on LAN), and the logout's.
    EXPECT_LT(MsSince(start), 20000);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, InfoUnderFault, ::testing::ValuesIn(kInfoFaults));

// ---- A write with a wrong acknowledgement is read back --------------------------------

TEST(PbxSafety, AWrongAcknowledgementIsReadBackAndSaidAsWhatThePbxHolds) {
    PasswordFile pw;
    // The dial strings of model 1 live at block 430A0000; their write gets a wrong acknowledgement.
    // A new One touch key sends its dial string first (a write-back of nothing changed sends nothing).
    TSimProcess sim({"--model", "1", "--fault", "wrongack@block=430A0000"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const ProgramResult r =
        test::RunPbxctl(sim.Port(), 1, pw.Path, {"set-key", "101", "5", "One touch", "123"}, 60000);
    // The PBX stored the strings (its acknowledgement was wrong, not its data), so the key went too.
    EXPECT_EQ(r.ExitCode, 0) << r.All();
    EXPECT_NE(r.Out.find("Send Dial strings. Failed!"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Read back Dial strings. Ok"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("Dial strings: stored: the PBX did not acknowledge the write (wrong acknowledgement: "),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("but read back it holds the new dial string "), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("partly written"), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("5\tOne touch\t123"), std::string::npos) << r.Out;
}

// ---- IPv6 addresses as pbxsim prints them -----------------------------------------

TEST(PbxSafety, PbxctlReachesAnIPv6AddressInTheFormPbxsimPrints) {
    PasswordFile pw;
    test::SpawnedProcess sim(test::ProgramPath("pbxsim"), {"--lan", "[::1]:0", "--model", "1"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    if (!sim.WaitForOutput("listening on", 10000)) GTEST_SKIP() << "no IPv6 loopback here: " << sim.Errors();
    const std::string out = sim.Output();
    const auto at = out.find("listening on ");
    const std::string address = out.substr(at + 13, out.find('\n', at) - at - 13);  // "[::1]:PORT"
    ASSERT_EQ(address.rfind("[::1]:", 0), 0u) << out;
    const ProgramResult r = test::RunProgram(test::ProgramPath("pbxctl"),
                                             {"--lan", address, "--model", "1", "--password-file", pw.Path, "info"},
                                             30000);
    EXPECT_EQ(r.ExitCode, 0) << r.All();
    EXPECT_NE(r.Out.find("Firmware: SIM 1.0000"), std::string::npos) << r.All();
    sim.Signal(SIGTERM);
    sim.Wait(10000);
}

// ---- Code pages -------------------------------------------------------------------

TEST(PbxSafety, ACodePageThatIsNoSingleByteTableIsAUsageErrorBeforeTheLinkOpens) {
    PasswordFile pw;
    const std::string pbxctl = test::ProgramPath("pbxctl");
    for (const char* page : {"UTF-16", "UCS-4", "UTF-8", "SHIFT_JIS", "", "NO-SUCH-PAGE"}) {
        SCOPED_TRACE(page);
        // Port 1 has no PBX: a check after the link opened would give exit 1.
        const ProgramResult r = test::RunProgram(
            pbxctl, {"--lan", "127.0.0.1:1", "--password-file", pw.Path, "--codepage", page, "info"}, 10000);
        EXPECT_EQ(r.ExitCode, 2) << r.All();
        EXPECT_NE(r.Err.find("code page"), std::string::npos) << r.Err;
    }
}

// ---- No maker's name -----------------------------------------------------------------

TEST(PbxSafety, TheUsbStandInNamesNoMaker) {
    const std::string path = test::BinaryDir() + "/tools/usbstandin/libkxtdausb.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto enumerate = reinterpret_cast<KXTDAUSB_EnumPBXProc>(::dlsym(library, "KXTDAUSB_EnumPBX"));
    ASSERT_NE(enumerate, nullptr);
    int32_t count = 0;
    void* makers = nullptr;
    void* models = nullptr;
    enumerate("USB\\VID_04DA&PID_1680", &count, &makers, &models);
    ASSERT_NE(makers, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(makers)), "PBX USB stand-in");
    ::dlclose(library);
}

}  // namespace
}  // namespace pbx
