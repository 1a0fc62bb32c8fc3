// The RS-232 link against the simulator's serial front (pbxsim --serial-link)
// over a real pseudo-terminal: transfers for both transfer styles, the PC's
// frames as the simulator saw them, the line settings from its side, faults.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/Pipe_RS232.h"
#include "link/serial_port_posix.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "support/file_text.h"
#include "support/paths.h"
#include "support/read_tables.h"
#include "support/run_program.h"
#include "support/serial_line.h"
#include "support/spawned_process.h"

namespace pbx {
namespace {

using test::FileBytes;
using test::ProgramResult;
using test::SpawnedProcess;

// Runs transfers over a pseudo-terminal between the serial link and a simulator started as its own
// process, partly through the protocol class and partly through the command-line program. Each
// test works in its own temporary folder, which holds the simulator's state file and the path
// where its terminal appears. The state file has to be written before the simulator starts, and a
// client may connect only once the simulator has announced its line. Stopping it yields a summary
// of the frames it received, which the tests compare with what should have been sent.
const ByteString RecordBlock = Bytes({0, 0, 0, 0x10});  // read by record (models 0 and 1)
const ByteString WholeBlock = Bytes({0, 0, 0, 0x20});   // read whole (models 2 to 6)

// Gives the same content on each call, so tests build it again for comparison instead of keeping a
// copy.
TPbxProgramme TestProgramme() {
    TPbxProgramme p;
    ByteString a, b;
    // 2000 bytes are 250 records of 8. Each value stands five times in a row and starts over after
    // 255: index 1280 gives 256, stored as 0.
    for (int i = 0; i < 2000; ++i) a.push_back(static_cast<char>(i / 5));
    // Runs of nine equal bytes that step by 17, so index 9 gives 17 and index 144 gives 16 * 17 =
    // 272, stored as 16.
    for (int i = 0; i < 6000; ++i) b.push_back(static_cast<char>((i / 9) * 17));
    p.Set(RecordBlock, a);
    p.Set(WholeBlock, b);
    return p;
}

// Uses lstat so that a symbolic link counts by itself. With stat, a link left behind after its
// terminal had gone would look as if it did not exist.
bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

class SerialSim : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char dir[] = "/tmp/serial_sim_test_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        Dir = dir;
        LinkPath = Dir + "/pbx";
        StatePath = Dir + "/state.pbx";
        TestProgramme().Save(StatePath);
        // Points Comm at a path that does not exist until StartSim has run.
        test::UseSerialLine(Comm, LinkPath);
        Comm.LoginRetryPause = 0;
        Comm.FailedConnectPause = 0;
    }
    void TearDown() override {
        // The disconnect comes first, while the simulator can still answer it. The files go before
        // the folder, because rmdir removes only an empty one; a link already removed by the
        // simulator does no harm.
        if (Comm.LoggedIn) Comm.Disconnect();
        Sim.reset();
        for (const auto& f : {StatePath, LinkPath}) ::unlink(f.c_str());
        ::rmdir(Dir.c_str());
    }

    // Further options in more go after the standard ones. The function has fatal assertions and
    // returns nothing, so a caller goes on after a failed start unless it checks for that.
    void StartSim(int model, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--serial-link", LinkPath, "--model", std::to_string(model), "--state",
                                         StatePath};
        args.insert(args.end(), more.begin(), more.end());
        Sim = std::make_unique<SpawnedProcess>(test::ToolPath("pbxsim"), args);
        ASSERT_TRUE(Sim->Started()) << Sim->Error();
        // The process having started is not enough: its link path is usable only after this line
        // has been printed.
        ASSERT_TRUE(Sim->WaitForOutput("pbxsim: serial line", 10000)) << Sim->Errors();
        // Comm must assume the model the simulator plays, since the model decides how blocks are
        // transferred.
        Comm.PbxModel = model;
    }

    // Stops the simulator; its summary line of the PC's frames.
    std::string StopSim() {
        Sim->Signal(SIGTERM);
        // Waiting for the exit first makes sure that the summary has been written before the
        // output is searched.
        EXPECT_EQ(Sim->Wait(10000), 0) << Sim->Errors();
        std::smatch m;
        // The match results point into this string, so it needs a name and has to live until the
        // result is returned.
        const std::string errors = Sim->Errors();
        if (!std::regex_search(errors, m, std::regex("pbxsim: serial: ([^\n]*)"))) {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and an empty summary goes back.
            ADD_FAILURE() << "no summary from the simulator:\n" << errors;
            return "";
        }
        return m[1];
    }

    std::string Dir, LinkPath, StatePath;
    std::unique_ptr<SpawnedProcess> Sim;
    TKXTDAcomm Comm;
};

// The parameter is the model number.
class SerialSimModel : public SerialSim, public testing::WithParamInterface<int> {};

TEST_P(SerialSimModel, TransfersRoundTripWithEveryPcFrameFilledTo132Bytes) {
    const int model = GetParam();
    StartSim(model);
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected);
    EXPECT_TRUE(Comm.PadFrames);
    EXPECT_EQ(Comm.AckWindow, 8);
    EXPECT_EQ(Comm.FirmwareText, "SIM 1.0000");
    const TPbxProgramme expected = TestProgramme();
    // The record calls take two zero bytes in front of the block's four; the whole-block calls
    // take the four alone.
    const ByteString address = Bytes({0, 0}) + RecordBlock;
    // Models 0 and 1 read record by record, the others a whole block at a time, so each parameter
    // tests one of the two ways.
    if (model < 2) {
        ByteString data;
        ASSERT_TRUE(Comm.ReadBlock(address, 0, 250, 8, data));  // ten reply frames: one acknowledgement window and more
        EXPECT_EQ(data, *expected.Find(RecordBlock));
        // 2000 bytes at 80 a frame make the 25 frames: three full bursts of 8 and one frame left
        // over, so the end of a partly filled burst is tested too.
        ASSERT_TRUE(Comm.WriteBlock(address, 0, 250, 8, data, 80, false));  // 25 frames in bursts of 8
    } else {
        ByteString data;
        ASSERT_TRUE(Comm.ReadWholeBlock(WholeBlock, data));
        EXPECT_EQ(data, *expected.Find(WholeBlock));
        ASSERT_TRUE(Comm.WriteWholeBlock(WholeBlock, data));
    }
    Comm.Disconnect();
    // Taken after the write-back and before the simulator stops. The content is checked separately
    // against the programme that was first saved.
    const std::string before = FileBytes(StatePath);

    const std::string summary = StopSim();
    std::smatch m;
    // The groups are the frame count, the list of sizes, the wake-up bytes, the stray bytes and
    // the line settings.
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("^PC frames (\\d+), sizes ([^,]*), wake-up bytes (\\d+), "
                                                          "stray bytes (\\d+), line (.*)$")))
        << summary;
    // The sizes are listed as size x count. For 40 frames the whole list must read 132x40; a
    // single frame of another size would add an entry and lower the count.
    EXPECT_EQ(m[2].str(), "132x" + m[1].str()) << "every PC frame must be exactly 132 bytes: " << summary;
    // Makes sure that the size check above did not pass on a handful of login frames alone.
    EXPECT_GT(std::stoi(m[1]), 10);
    // One connect sends one wake-up byte, which is counted apart from the frames.
    EXPECT_EQ(m[3].str(), "1");
    EXPECT_EQ(m[4].str(), "0");
    EXPECT_EQ(m[5].str(), "9600 8N1 RTS/CTS");
    // The write-back of what was read changes no byte of the programme.
    EXPECT_EQ(FileBytes(StatePath), before);
    EXPECT_TRUE(TPbxProgramme::Load(StatePath) == expected);
    EXPECT_FALSE(Exists(LinkPath)) << "the simulator leaves its link behind";
}

// One model for each branch of the test: 1 goes by records and 4 by whole blocks.
INSTANTIATE_TEST_SUITE_P(Models, SerialSimModel, testing::Values(1, 4));

class SerialSimReadAll : public SerialSimModel {
protected:
    // Starts the simulator on a generated programme of the model; the state file's bytes.
    std::string StartWithGeneratedProgramme(int model) {
        TPbxProgramme programme;
        programme.Blocks = MakeProgrammeBlocks(model, 1);
        // Replaces the programme that SetUp saved, which works only because the simulator has not
        // been started yet.
        programme.Save(StatePath);
        // The bytes are read before the simulator runs, so the later comparison covers anything it
        // writes to the file.
        const std::string saved = FileBytes(StatePath);
        StartSim(model);
        return saved;
    }
    // Stops the simulator: every PC frame was filled to 132 bytes, and the
    // programme kept every byte.
    void StopAndExpectFullFramesAndTheSameProgramme(const std::string& before) {
        const std::string summary = StopSim();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(summary, m, std::regex("^PC frames (\\d+), sizes ([^,]*),"))) << summary;
        // As the sizes list must hold just this one entry, every frame had the full length.
        EXPECT_EQ(m[2].str(), "132x" + m[1].str()) << summary;
        EXPECT_EQ(FileBytes(StatePath), before) << "the write-back changed the programme";
    }
};

// The seven tables of a generated programme, read over the serial line and
// the editable ones written back unchanged.
TEST_P(SerialSimReadAll, ReadAllAndWriteBackChangeNoByte) {
    const int model = GetParam();
    const std::string before = StartWithGeneratedProgramme(model);
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected);
    TTableRegistry registry;
    TRAlist list(Comm, registry);
    // A fatal failure inside the helper ends only the helper. This wrapper ends the test as well,
    // before the tables that the failed read may not have filled are used.
    ASSERT_NO_FATAL_FAILURE(test::ReadAllSevenTables(Comm, list));
    EXPECT_TRUE(registry.ExtParameters->WriteToPBX());
    EXPECT_TRUE(registry.SpeedDials->WriteToPBX());
    EXPECT_TRUE(registry.FlexButtons->WriteToPBX());
    Comm.Disconnect();

    StopAndExpectFullFramesAndTheSameProgramme(before);
}

// Model 1 reads record by record, model 4 block by block (LZW).
INSTANTIATE_TEST_SUITE_P(Models, SerialSimReadAll, testing::Values(1, 4));

TEST_F(SerialSim, StopBitsIndexOneShowsTwoStopBitsOnTheSimulatorSide) {
    StartSim(1);
    // Has to be set before Connect, which is when the link is made from Comm's settings.
    Comm.StopBitsIndex = 1;
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected);
    Comm.Disconnect();
    EXPECT_NE(StopSim().find("line 9600 8N2 RTS/CTS"), std::string::npos);
}

TEST_F(SerialSim, AWrongPasswordIsRefusedAndTheNextConnectWorks) {
    StartSim(1);
    EXPECT_EQ(Comm.Connect("1234", chRS232), crRefused);
    // Uses the same Comm and the same simulator, so the refusal must leave neither of them in a
    // state that blocks a new login.
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected);
    Comm.Disconnect();
}

std::string Pbxctl() { return test::ProgramPath("pbxctl"); }

int OkLines(const std::string& output) {
    int n = 0;
    // Goes on one character after each match. The pattern cannot overlap itself, so no line is
    // counted twice.
    for (std::size_t at = output.find(". Ok\n"); at != std::string::npos; at = output.find(". Ok\n", at + 1)) ++n;
    return n;
}

TEST_F(SerialSim, PbxctlReadsTheIdentityOverTheSerialLink) {
    StartSim(1);
    const std::string pbxctl = Pbxctl();
    const ProgramResult info =
        test::RunProgram(pbxctl, {"--serial", LinkPath, "--model", "1", "info"}, 60000, {"PBX_PASSWORD=8052"});
    EXPECT_EQ(info.ExitCode, 0) << info.All();
    EXPECT_NE(info.All().find("Firmware: SIM 1.0000"), std::string::npos) << info.All();
    // Nothing exists at this path, so the exit code must tell a port that cannot be opened from a
    // usage error, and the message must name the path with the system's reason.
    const ProgramResult missing =
        test::RunProgram(pbxctl, {"--serial", Dir + "/nothing", "info"}, 60000, {"PBX_PASSWORD=8052"});
    EXPECT_EQ(missing.ExitCode, 4) << missing.All();
    EXPECT_NE(missing.All().find(Dir + "/nothing: No such file or directory"), std::string::npos) << missing.All();
}

// --line sets the port as the simulator's side of the line sees it (a
// pseudo-terminal shows speed and stop bits); a line that is no serial line
// is a usage error before any port is opened.
TEST_F(SerialSim, PbxctlLineOptionSetsThePort) {
    StartSim(1);
    const ProgramResult info = test::RunProgram(
        Pbxctl(), {"--serial", LinkPath, "--line", "19200,8N2", "--model", "1", "info"}, 60000, {"PBX_PASSWORD=8052"});
    EXPECT_EQ(info.ExitCode, 0) << info.All();
    // Stops the simulator, so from here on there is no line behind LinkPath.
    EXPECT_NE(StopSim().find("line 19200 8N2 RTS/CTS"), std::string::npos);
    // In turn: a speed not in the table, an unknown parity, too many data bits, too many stop
    // bits, a missing part, an extra part and an empty text. With the simulator gone, trying to
    // open the port would end in code 4, so code 2 shows that the text was refused first.
    for (const char* line : {"300,8N1", "9600,8X1", "9600,9N1", "9600,8N3", "9600", "9600,8N1,1", ""}) {
        const ProgramResult r = test::RunProgram(Pbxctl(), {"--serial", LinkPath, "--line", line, "info"}, 60000,
                                                 {"PBX_PASSWORD=8052"});
        EXPECT_EQ(r.ExitCode, 2) << line << ": " << r.All();
        EXPECT_NE(r.Err.find("is no serial line"), std::string::npos) << line << ": " << r.Err;
    }
}

// The command line end to end: read-all prints the seven Ok lines, write-back
// sends the editable tables back, and the PBX's programme keeps every byte.
TEST_P(SerialSimReadAll, PbxctlReadAllAndWriteBack) {
    const int model = GetParam();
    const std::string before = StartWithGeneratedProgramme(model);
    // The options shared by both runs. Each run is a process of its own, so write-back cannot rely
    // on tables held in memory by read-all.
    const std::vector<std::string> link = {"--serial", LinkPath, "--model", std::to_string(model)};
    auto args = link;
    args.push_back("read-all");
    const ProgramResult read = test::RunProgram(Pbxctl(), args, 60000, {"PBX_PASSWORD=8052"});
    EXPECT_EQ(read.ExitCode, 0) << read.All();
    EXPECT_EQ(OkLines(read.All()), 7) << read.All();
    args = link;
    args.push_back("write-back");
    const ProgramResult wrote = test::RunProgram(Pbxctl(), args, 60000, {"PBX_PASSWORD=8052"});
    EXPECT_EQ(wrote.ExitCode, 0) << wrote.All();

    StopAndExpectFullFramesAndTheSameProgramme(before);
}

TEST_F(SerialSim, TheSimulatorCountsShortRecordsAndStrayBytes) {
    StartSim(1);
    // Goes round the protocol class, which fills its frames, to send records of other lengths.
    TPosixSerialPort port;
    ASSERT_TRUE(port.Open(LinkPath)) << port.LastError();
    ASSERT_TRUE(port.Configure(TSerialLine{}));
    // Eleven bytes, sent without filling, which the summary must list as 11x1.
    const ByteString login = Bytes({0x03, 0x01, 0x00, 0x06, 0x01, 0x03, '8', '0', '5', '2', 0xDD});
    ByteString filled = Bytes({0x02, 0x11, 0x00, 0x0C, 0x02, 0x01, 0x21, 0x07, 0x01, 0, 0, 0, 0, 0, 0, 0x18, 0x63});
    filled.resize(132, '\0');
    // 140 bytes: the first 132 count as a full record and the 8 zeros beyond them as stray bytes.
    ByteString overfilled = filled + ByteString(8, '\0');
    // All 285 bytes go out in one write, so the simulator has to find the record limits itself.
    // The leading 0x1B is the wake-up byte; the final 0x77 joins the 8 extra zeros to make 9 stray
    // bytes.
    ASSERT_TRUE(port.Write(Bytes({0x1B}) + login + filled + overfilled + Bytes({0x77})));
    // Write does not wait for the simulator to read, so it gets time to take the bytes in before
    // it is told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string summary = StopSim();
    EXPECT_NE(summary.find("sizes 11x1 132x2, wake-up bytes 1, stray bytes 9"), std::string::npos) << summary;
}

TEST_F(SerialSim, ALinkPathHoldingAFileIsLeftAlone) {
    { std::ofstream(LinkPath) << "mine"; }
    // Started without StartSim, which would wait for the announcement of a line that never comes
    // here.
    auto sim = std::make_unique<SpawnedProcess>(test::ToolPath("pbxsim"), std::vector<std::string>{"--serial-link", LinkPath});
    EXPECT_EQ(sim->Wait(10000), 1);
    EXPECT_NE(sim->Errors().find("is not a symbolic link"), std::string::npos) << sim->Errors();
    // The simulator replaces only a symbolic link at this path, so the file's content must be
    // unchanged.
    EXPECT_EQ(FileBytes(LinkPath), "mine");
}

// ---- faults ----

// The transfer each fault is tried on.
enum class FaultOp { Read, Write, WholeWrite };

// Kind is used twice, as the simulator's fault option and as the test's name suffix, so it may
// hold only characters that a test name allows.
struct FaultCase {
    const char* Kind;
    FaultOp Op;
    int TimeoutMs;  // the link's receive time-out for this run
};

// googletest finds this by its name and signature when it prints a parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Kind << " with a " << c.TimeoutMs << " ms time-out"; }

class SerialSimFault : public SerialSim, public testing::WithParamInterface<FaultCase> {
protected:
    // Performs the transfer and tells whether it succeeded. The same call serves for the run with
    // the fault and for the run after it, so the two differ only in the fault.
    bool Run(FaultOp op) {
        const ByteString address = Bytes({0, 0}) + RecordBlock;
        const TPbxProgramme programme = TestProgramme();
        ByteString data;
        switch (op) {
            case FaultOp::Read:
                // A read counts as a success only if the bytes are right as well, so damaged data
                // that was accepted would count as a failure.
                return Comm.ReadBlock(address, 0, 250, 8, data) && data == *programme.Find(RecordBlock);
            case FaultOp::Write:
                return Comm.WriteBlock(address, 0, 250, 8, *programme.Find(RecordBlock), 80, false);
            case FaultOp::WholeWrite:
                return Comm.WriteWholeBlock(WholeBlock, *programme.Find(WholeBlock));
        }
        return false;
    }
};

TEST_P(SerialSimFault, FailsClearlyWithinTheTimeOutAndTheNextConnectionWorks) {
    const FaultCase c = GetParam();
    // Frames from 1: login, firmware query, type query, then the transfer's first frame.
    StartSim(1, {"--fault", std::string(c.Kind) + "@frame=4"});
    // Builds the link from Comm's settings, with the time-out of the case added. It is called for
    // each connect, so the second connection gets the same time-out.
    Comm.LinkSource = [&](TKXTDAcomm& comm, int) -> std::unique_ptr<TPipe> {
        auto link = std::make_unique<TPipeRS232>();
        link->SetParams(comm.ComPort, comm.SpeedIndex, comm.ParityIndex, comm.WordLenIndex, comm.StopBitsIndex);
        link->SetDevice(comm.SerialDevice);
        link->Timeout = c.TimeoutMs;
        return link;
    };
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected);
    // Started after the connect, so the login does not count towards the limit.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run(c.Op));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The limit is 4500 ms for the cases with a time-out of 1500 ms and 8000 ms for the one with
    // 5000.
    EXPECT_LT(elapsed, c.TimeoutMs + 3000) << "the failure must come with the time-out, not after a hang";
    Comm.Disconnect();

    // The simulator is still the same process, so the fault must strike once and leave it able to
    // take a new login and the whole transfer.
    ASSERT_EQ(Comm.Connect("8052", chRS232), crConnected) << Sim->Errors();
    EXPECT_TRUE(Run(c.Op)) << Sim->Errors();
    Comm.Disconnect();
}

// The silent case runs with 5000 ms, the time-out a new link starts with; the others use a shorter
// one to save time. Each kind appears once, as the names made from it must be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, SerialSimFault,
                         testing::Values(FaultCase{"silence", FaultOp::Read, 5000},
                                         // A read would be asked for again (read_retry_test); a
                                         // write's damaged acknowledgement is never repeated.
                                         FaultCase{"checksum", FaultOp::Write, 1500},
                                         FaultCase{"stray", FaultOp::Write, 1500},
                                         FaultCase{"drop", FaultOp::Read, 1500},
                                         FaultCase{"refuse", FaultOp::Read, 1500},
                                         FaultCase{"wrongack", FaultOp::Write, 1500},
                                         FaultCase{"refusewrite", FaultOp::WholeWrite, 1500}),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.Kind); });

}  // namespace
}  // namespace pbx
