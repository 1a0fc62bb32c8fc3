// The program's communication object against the simulated PBX: in-process
// over each link kind, and over real loopback TCP through pbxsim. Connect,
// the four transfers with their acknowledgement windows and progress, write
// then read back, and every fault kind ending the operation cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "link/Pipe_TcpIp.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxEngine.h"
#include "support/engine_link.h"
#include "support/hex_bytes.h"
#include "support/sim_data.h"
#include "support/sim_process.h"

namespace pbx {
namespace {

using test::Hex;
using test::kAddress;
using test::kId;
using test::Pattern;
// The last four bytes of an address are the block id, so this one and kOtherId name the same
// block. RunOperation cuts the id out of an address in the same way.
const ByteString kOtherAddress = Hex("01 03 00 00 00 07");
const ByteString kOtherId = Hex("00 00 00 07");
const ByteString kGoodId = Hex("00 00 00 01");

// InProcess runs the engine inside the test program; Pbxsim starts the simulator as a separate
// process and reaches it over loopback TCP.
enum class PeerKind { InProcess, Pbxsim };

struct PeerCase {
    const char* Name;
    PeerKind Kind;
    int Channel;
};

// Found by GoogleTest through its argument type, so that failures show the case's name instead of
// its raw bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.Name; }

// A PBX the communication object can connect to.
class Peer {
public:
    // Sets exactly one of InProcess and Process, and the other methods choose their path by which
    // one is set. Faults use the same text in both cases: parsed here for the engine, or handed to
    // pbxsim as one --fault option each. The order of use is construct, Start, Prepare, Connect.
    Peer(const PeerCase& c, std::vector<std::string> faults, int model = 1) : Case(c) {
        if (c.Kind == PeerKind::InProcess) {
            TPbxEngineSettings settings;
            settings.Model = model;
            for (const auto& f : faults) settings.Faults.push_back(ParseFault(f));
            // Block 00000001 holds 256 bytes, as in pbxsim's seed programme.
            TPbxProgramme programme;
            programme.Set(kGoodId, Pattern(256));
            InProcess = std::make_unique<test::TInProcessPbx>(settings, programme);
        } else {
            std::vector<std::string> args = {"--model", std::to_string(model)};
            for (const auto& f : faults) {
                args.push_back("--fault");
                args.push_back(f);
            }
            Process = std::make_unique<test::TSimProcess>(args);
        }
    }
    // The in-process PBX needs no start, so this reports success for it at once.
    bool Start() { return Process ? Process->Start() : true; }
    std::string Error() const { return Process ? Process->Error() : ""; }

    // Sets up the object to reach this PBX; timeoutMs 0 keeps the links' own time-outs.
    void Prepare(TKXTDAcomm& comm, int timeoutMs = 0) const {
        // Without pauses between login attempts, the tests with refused or unanswered logins do
        // not spend time waiting.
        comm.LoginRetryPause = 0;
        comm.FailedConnectPause = 0;
        if (InProcess) {
            InProcess->Install(comm, timeoutMs);
            return;
        }
        comm.IpAddress = "127.0.0.1";
        comm.IpPort = Process->Port();
        // The time-out is captured by value because the object calls this later, when Prepare has
        // already returned. Each call hands over a new link, so a reconnection does not reuse a
        // closed one.
        comm.LinkSource = [timeoutMs](TKXTDAcomm&, int) -> std::unique_ptr<TPipe> {
            auto link = std::make_unique<TTCPIPpipe>();
            if (timeoutMs > 0) link->Timeout = timeoutMs;
            return link;
        };
    }
    int Connect(TKXTDAcomm& comm, const std::string& password = "8052") const {
        return comm.Connect(password, Case.Channel);
    }
    // Frames the engine has received so far (in-process only; -1 otherwise).
    long Frames() const {
        if (InProcess) InProcess->Settle();
        return InProcess ? static_cast<long>(InProcess->WithEngine([](TPbxEngine& e) { return e.FramesReceived(); })) : -1;
    }
    // For pbxsim the list is always empty, so checks that it is empty carry weight only for the
    // in-process cases.
    std::vector<std::string> Errors() const {
        return InProcess ? InProcess->WithEngine([](TPbxEngine& e) { return e.Errors(); }) : std::vector<std::string>{};
    }

    PeerCase Case;
    std::unique_ptr<test::TInProcessPbx> InProcess;
    std::unique_ptr<test::TSimProcess> Process;
};

// Records the transfer events of one object.
struct Events {
    // The handlers keep a pointer to this object, so it must stay where it is while transfers run.
    // Transfers made before it is constructed are not recorded, which lets a test prepare data
    // first.
    explicit Events(TKXTDAcomm& comm) {
        comm.OnTransferStart = [this](TKXTDAcomm&, const ByteString& command, int total) {
            Commands.push_back(command);
            Totals.push_back(total);
        };
        comm.OnTransferProgress = [this](TKXTDAcomm&, int done) { Progress.push_back(done); };
        comm.OnTransferEnd = [this](TKXTDAcomm&, bool success) { Ends.push_back(success); };
    }
    // Forgets the recorded events but keeps the handlers, so the next transfer can be checked on
    // its own.
    void Clear() {
        Commands.clear();
        Totals.clear();
        Progress.clear();
        Ends.clear();
    }
    std::vector<ByteString> Commands;
    std::vector<int> Totals;
    std::vector<int> Progress;
    std::vector<bool> Ends;
};

// Runs each test once for every entry of kPeers. Lan and Usb tell the tests which acknowledgement
// pattern to expect from the current link.
class Transfers : public ::testing::TestWithParam<PeerCase> {
protected:
    // A connected object on a fresh PBX (with the given faults).
    Peer* Up(std::vector<std::string> faults = {}, int timeoutMs = 0) {
        ThePeer = std::make_unique<Peer>(GetParam(), std::move(faults));
        EXPECT_TRUE(ThePeer->Start()) << ThePeer->Error();
        ThePeer->Prepare(Comm, timeoutMs);
        EXPECT_EQ(ThePeer->Connect(Comm), crConnected);
        return ThePeer.get();
    }
    bool Lan() const { return GetParam().Channel == chLan; }
    bool Usb() const { return GetParam().Channel == chUsb; }

    // Writes an image of any size with record-addressed writes of at most
    // 65535 bytes each (64-byte records, 1023 per write), or byte records
    // when it is small.
    bool WriteRecords(const ByteString& address, const ByteString& image) {
        const int size = image.size() <= 65535 ? 1 : 64;
        const int perWrite = image.size() <= 65535 ? static_cast<int>(image.size()) : 1023;
        const int records = static_cast<int>((image.size() + size - 1) / size);
        ByteString padded = image;
        // The last record must be full, so the image is filled with zero bytes up to the next
        // multiple of the record size. With one-byte records this changes nothing.
        padded.resize(std::size_t(records) * size, '\0');
        for (int first = 0; first < records; first += perWrite) {
            const int count = std::min(perWrite, records - first);
            if (!Comm.WriteBlock(address, first, count, size, padded, 100, false)) return false;
        }
        return true;
    }
    // Splits the block in the same way as WriteRecords and joins the parts. On failure image holds
    // the parts read until then.
    bool ReadRecords(const ByteString& address, std::size_t length, ByteString& image) {
        const int size = length <= 65535 ? 1 : 64;
        const int perRead = length <= 65535 ? static_cast<int>(length) : 1023;
        const int records = static_cast<int>((length + size - 1) / size);
        image.clear();
        for (int first = 0; first < records; first += perRead) {
            ByteString part;
            if (!Comm.ReadBlock(address, first, std::min(perRead, records - first), size, part)) return false;
            image += part;
        }
        // Cuts off the padding of the last record: 65537 bytes are read as 1025 records, or 65600
        // bytes. Taking the smaller size keeps a short read short, so that it fails the comparison
        // instead of being filled up with zeros.
        image.resize(std::min(image.size(), length));
        return true;
    }

    std::unique_ptr<Peer> ThePeer;  // outlives Comm, whose link refers to it
    TKXTDAcomm Comm;
};

TEST_P(Transfers, ConnectChecksThePasswordOfEachModelsCoding) {
    for (int model : {1, 2, 4}) {
        SCOPED_TRACE(model);
        Peer peer(GetParam(), {}, model);
        ASSERT_TRUE(peer.Start()) << peer.Error();
        TKXTDAcomm comm;
        peer.Prepare(comm);
        comm.PbxModel = model;
        // The refused login comes first, so the next line also shows that the same object can
        // connect after a refusal.
        EXPECT_EQ(peer.Connect(comm, "8053"), crRefused);
        EXPECT_EQ(peer.Connect(comm), crConnected);
        EXPECT_EQ(comm.FirmwareText, "SIM 1.0000");
        EXPECT_GE(comm.PbxTypeReply.size(), 9u);
        comm.Disconnect();
        // The password is right this time, so the refusal can come only from the coding. Models 1
        // and 2 are tried with that of 4, and model 4 with that of 1.
        comm.PbxModel = model == 4 ? 1 : 4;  // the other coding is refused
        EXPECT_EQ(peer.Connect(comm), crRefused);
    }
}

TEST_P(Transfers, KindZeroReadIsAcknowledgedOnce) {
    auto peer = Up();
    const ByteString image = Hex("41 42 03 44 45 46 47 48 49 4A 4B 4C");
    // Written as 12 records of one byte but read back below as 3 records of 4, so both must
    // address the same bytes.
    ASSERT_TRUE(Comm.WriteBlock(kAddress, 0, 12, 1, image, 100, false));
    Events events(Comm);
    const long before = peer->Frames();
    ByteString data;
    ASSERT_TRUE(Comm.ReadBlock(kAddress, 0, 3, 4, data));
    EXPECT_EQ(data, image);
    if (before >= 0) {
        EXPECT_EQ(peer->Frames() - before, 2);  // the request and one acknowledgement
    }
    EXPECT_EQ(events.Totals, std::vector<int>{12});
    // A single progress report for all 12 bytes shows that the data came in one step.
    EXPECT_EQ(events.Progress, std::vector<int>{12});
    EXPECT_EQ(events.Ends, std::vector<bool>{true});
    EXPECT_TRUE(peer->Errors().empty());
}

TEST_P(Transfers, TwentyFrameReadIsAcknowledgedPerWindow) {
    auto peer = Up();
    const ByteString image = Pattern(4000);
    ASSERT_TRUE(WriteRecords(kAddress, image));
    Events events(Comm);
    const long before = peer->Frames();
    ByteString data;
    ASSERT_TRUE(Comm.ReadBlock(kAddress, 0, 40, 100, data));  // 20 frames of 200 bytes
    EXPECT_EQ(data, image);
    // The engine checks each acknowledgement's number; here their count:
    // after frames 7, 15 and 19, or after every frame on USB.
    if (before >= 0) {
        // The request counts as one frame. USB adds 20 acknowledgements, giving 21; the other
        // links add three, giving 4.
        EXPECT_EQ(peer->Frames() - before, Usb() ? 21 : 4);
    }
    ASSERT_EQ(events.Progress.size(), 20u);
    EXPECT_EQ(events.Progress.front(), 200);
    EXPECT_EQ(events.Progress.back(), 4000);
    EXPECT_TRUE(peer->Errors().empty());
}

TEST_P(Transfers, BlockWriteOf304RecordsGoesInBursts) {
    auto peer = Up();
    const ByteString image = Pattern(304 * 16, 3);
    Events events(Comm);
    const long before = peer->Frames();
    ASSERT_TRUE(Comm.WriteBlock(kAddress, 0, 304, 16, image, 100, false));
    // The announced total is 48, while progress below ends at 49. A handler that shows progress
    // must therefore accept a value one above the total.
    EXPECT_EQ(events.Totals, std::vector<int>{48});
    if (Usb()) {
        ASSERT_EQ(events.Progress.size(), 49u);
        EXPECT_EQ(events.Progress.back(), 49);
    } else {
        // Progress is reported once per burst on these links: six bursts of 8 frames, then the
        // last frame alone. USB reports after each frame instead, hence the 49 entries above.
        EXPECT_EQ(events.Progress, (std::vector<int>{8, 16, 24, 32, 40, 48, 49}));
    }
    // This count must be taken before the read below, which sends frames of its own.
    if (before >= 0) {
        EXPECT_EQ(peer->Frames() - before, 49);
    }
    // In-process, the stored block can be compared directly, which tells a faulty write from a
    // faulty read. Over pbxsim the read below is the only evidence.
    if (peer->InProcess) {
        EXPECT_EQ(*peer->InProcess->ProgrammeCopy().Find(kId), image);
    }
    ByteString back;
    ASSERT_TRUE(ReadRecords(kAddress, image.size(), back));
    EXPECT_EQ(back, image);
    EXPECT_TRUE(peer->Errors().empty());
}

TEST_P(Transfers, WholeBlockWriteAndReadOfTwoBlocks) {
    auto peer = Up();
    const ByteString image = Pattern(20000, 4);
    Events events(Comm);
    ASSERT_TRUE(Comm.WriteWholeBlock(kId, image));
    // A whole-block write counts transfer blocks of up to 16384 bytes: 20000 bytes make one of
    // 16384 and one of 3616. The read further down counts bytes instead, so its total is 20000 and
    // its progress 16384, then 20000.
    EXPECT_EQ(events.Totals, std::vector<int>{2});
    EXPECT_EQ(events.Progress, (std::vector<int>{1, 2}));
    events.Clear();
    ByteString back;
    ASSERT_TRUE(Comm.ReadWholeBlock(kId, back));
    EXPECT_EQ(back, image);
    EXPECT_EQ(events.Totals, std::vector<int>{20000});
    EXPECT_EQ(events.Progress, (std::vector<int>{16384, 20000}));
    EXPECT_EQ(events.Ends, std::vector<bool>{true});
    EXPECT_TRUE(peer->Errors().empty());
}

TEST_P(Transfers, RefusedWholeBlockWriteRequest) {
    Up({"refusewrite@block=0000012C"});
    Events events(Comm);
    EXPECT_FALSE(Comm.WriteWholeBlock(kId, Pattern(100)));
    // The start event comes before the PBX answers, so a refused write still reports its total of
    // one block. No progress follows, and the end event reports failure.
    EXPECT_EQ(events.Totals, std::vector<int>{1});
    EXPECT_TRUE(events.Progress.empty());
    EXPECT_EQ(events.Ends, std::vector<bool>{false});
    // The connection must survive the refusal: this write to another block goes through without
    // connecting again.
    EXPECT_TRUE(Comm.WriteWholeBlock(kOtherId, Pattern(100)));
}

TEST_P(Transfers, WriteThenReadBackEverySize) {
    auto peer = Up();
    // The sizes lie around the 16384-byte transfer block: one byte less, exactly full, and one
    // byte more, which needs a second block. One byte and one megabyte are the extremes; the
    // megabyte also makes WriteRecords and ReadRecords use 64-byte records.
    for (std::size_t size : {std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385}, std::size_t{1u << 20}}) {
        SCOPED_TRACE(size);
        const ByteString image = Pattern(size, static_cast<unsigned>(size));
        ByteString back;
        ASSERT_TRUE(Comm.WriteWholeBlock(kId, image));
        ASSERT_TRUE(Comm.ReadWholeBlock(kId, back));
        EXPECT_EQ(back, image);
        ASSERT_TRUE(WriteRecords(kOtherAddress, image)) << ::testing::PrintToString(peer->Errors());
        ASSERT_TRUE(ReadRecords(kOtherAddress, size, back));
        EXPECT_EQ(back, image);
        // Each pair reads what the other wrote: one programme behind both.
        ASSERT_TRUE(Comm.ReadWholeBlock(kOtherId, back));
        EXPECT_EQ(back.substr(0, size), image);
    }
    EXPECT_TRUE(peer->Errors().empty());
}

// ---- Faults ---------------------------------------------------------------------

struct FaultCase {
    const char* Fault;
    const char* Operation;  // "read", "write", "wholeread", "wholewrite"
};

// Returns just the success of the operation and drops the data read. Any name other than the first
// three runs the whole-block write, whose 20000 bytes need two transfer blocks.
bool RunOperation(TKXTDAcomm& comm, const std::string& operation, const ByteString& address) {
    const ByteString id = address.substr(2, 4);
    ByteString data;
    if (operation == "read") return comm.ReadBlock(address, 0, 20, 16, data);
    if (operation == "write") return comm.WriteBlock(address, 0, 304, 16, Pattern(304 * 16), 100, false);
    if (operation == "wholeread") return comm.ReadWholeBlock(id, data);
    return comm.WriteWholeBlock(id, Pattern(20000));
}

TEST_P(Transfers, EveryFaultEndsTheOperationAndTheNextConnectionWorks) {
    const FaultCase cases[] = {
        {"silence@block=0000012C", "read"},      {"silence@block=0000012C", "wholewrite"},
        {"drop@block=0000012C", "wholeread"},    {"drop@block=0000012C", "write"},
        {"checksum@block=0000012C", "read"},     {"checksum@block=0000012C", "wholeread"},
        {"stray@block=0000012C", "write"},       {"stray@block=0000012C", "wholeread"},
        {"wrongack@block=0000012C", "write"},    {"wrongack@block=0000012C", "wholewrite"},
        {"refusewrite@block=0000012C", "wholewrite"},
        {"refuse@block=0000012C", "read"},       {"refuse@block=0000012C", "write"},
        {"refuse@block=0000012C", "wholeread"},  {"refuse@block=0000012C", "wholewrite"},
        // Frames 1 to 3 are the login and the identity queries; the operation starts at 4.
        // A damaged reply fails a write; a read is asked for again and fails
        // only when the damage comes back every time (the block faults above).
        {"silence@frame=6", "write"},            {"checksum@frame=5", "wholewrite"},
    };
    constexpr int kTimeoutMs = 400;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.Fault) + " " + c.Operation);
        // Each case gets a PBX of its own, so a fault or a frame count from the case before cannot
        // affect it. The communication object is declared after the peer and is thus destroyed
        // first, while the PBX its link refers to still exists.
        Peer peer(GetParam(), {c.Fault});
        TKXTDAcomm comm;
        ASSERT_TRUE(peer.Start()) << peer.Error();
        peer.Prepare(comm, kTimeoutMs);
        ASSERT_EQ(peer.Connect(comm), crConnected);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunOperation(comm, c.Operation, kAddress));
        // The limit is 20 time-outs, or 8 seconds: room for repeated requests, yet short enough to
        // expose an operation that waits without end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs * 20))
            << "the operation did not end within the link time-out";
        comm.Disconnect();
        // The peer is still the same one with its fault configured. Reading block 00000001 works
        // because the block faults name 0000012C, and its 256 bytes show that the new session is
        // usable.
        ASSERT_EQ(peer.Connect(comm), crConnected);
        ByteString data;
        EXPECT_TRUE(comm.ReadWholeBlock(kGoodId, data));
        EXPECT_EQ(data.size(), 256u);
        comm.Disconnect();
    }
}

// Each fault hits frame 1, the first login request. The result shows whether Connect gets over it
// by trying again; the second Connect shows that the fault leaves nothing behind that blocks a
// later session.
TEST_P(Transfers, LoginFaultsGiveTheConnectResult) {
    constexpr int kTimeoutMs = 300;
    const struct {
        const char* Fault;
        int Result;
    } cases[] = {
        {"drop@frame=1", crNoReply},      // the link is gone: every attempt goes unanswered
        {"silence@frame=1", crConnected},  // the second attempt is answered
        {"checksum@frame=1", crConnected},
        {"stray@frame=1", crConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        Peer peer(GetParam(), {c.Fault});
        TKXTDAcomm comm;
        ASSERT_TRUE(peer.Start()) << peer.Error();
        peer.Prepare(comm, kTimeoutMs);
        EXPECT_EQ(peer.Connect(comm), c.Result);
        // Called even after a failed Connect, so the second attempt starts from a closed link in
        // each case.
        comm.Disconnect();
        EXPECT_EQ(peer.Connect(comm), crConnected);
        comm.Disconnect();
    }
}

// Pbxsim appears with the LAN channel alone, because Prepare gives it a TCP link whatever the
// channel. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
const PeerCase kPeers[] = {
    {"InProcessLan", PeerKind::InProcess, chLan},
    {"InProcessSerial", PeerKind::InProcess, chRS232},
    {"InProcessUsb", PeerKind::InProcess, chUsb},
    {"PbxsimLan", PeerKind::Pbxsim, chLan},
};
INSTANTIATE_TEST_SUITE_P(Peers, Transfers, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.Name); });

// Run also under ThreadSanitizer: the engine link's worker stores replies in
// the ring while the communication object reads it.
TEST(EngineLinkTsan, TransfersOverTheInProcessLink) {
    test::TInProcessPbx pbx;
    // The two channels cover both acknowledgement patterns, by window and by frame. Both passes
    // use the same PBX, so the second one overwrites blocks that the first one left.
    for (int channel : {chLan, chUsb}) {
        TKXTDAcomm comm;
        pbx.Install(comm);
        ASSERT_EQ(comm.Connect("8052", channel), crConnected);
        const ByteString image = Pattern(304 * 16, 11);
        ByteString back;
        ASSERT_TRUE(comm.WriteBlock(kAddress, 0, 304, 16, image, 100, false));
        ASSERT_TRUE(comm.ReadBlock(kAddress, 0, 304, 16, back));
        EXPECT_EQ(back, image);
        ASSERT_TRUE(comm.WriteWholeBlock(kId, Pattern(20000)));
        ASSERT_TRUE(comm.ReadWholeBlock(kId, back));
        EXPECT_EQ(back, Pattern(20000));
        comm.Disconnect();
    }
}

// ---- pbxsim as a program -----------------------------------------------------------

TEST(Pbxsim, OneSessionAtATime) {
    test::TSimProcess sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Both objects get the same settings and a short time-out, so the refused connection fails
    // quickly even if it has to wait for a reply.
    auto prepare = [&sim](TKXTDAcomm& comm) {
        comm.IpAddress = "127.0.0.1";
        comm.IpPort = sim.Port();
        comm.LoginRetryPause = 0;
        comm.FailedConnectPause = 0;
        comm.LinkSource = [](TKXTDAcomm&, int) -> std::unique_ptr<TPipe> {
            auto link = std::make_unique<TTCPIPpipe>();
            link->Timeout = 300;
            return link;
        };
    };
    TKXTDAcomm first, second;
    prepare(first);
    prepare(second);
    ASSERT_EQ(first.Connect("8052", chLan), crConnected);
    // Refused while the first is logged in: the link closes at once (whether
    // before or after it counted as open depends on timing).
    const int refused = second.Connect("8052", chLan);
    EXPECT_TRUE(refused == crNoReply || refused == crLinkNotOpen) << refused;
    ByteString data;
    // The refusal of the second connection must not disturb the session already running.
    EXPECT_TRUE(first.ReadWholeBlock(Hex("00 00 00 01"), data));
    EXPECT_EQ(data.size(), 256u);
    first.Disconnect();
    EXPECT_EQ(second.Connect("8052", chLan), crConnected);
    EXPECT_NE(sim.Log().find("second connection was refused"), std::string::npos);
    // The session is closed before Stop, whose result of 0 is the program's clean exit.
    second.Disconnect();
    EXPECT_EQ(sim.Stop(), 0);
}

// The folder name holds just the process id. That is enough here, since tests in one process run
// one after another and TearDown removes the folder in between.
class PbxsimFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() / ("pbxsim_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string PathOf(const char* name) const { return (Dir / name).string(); }
    std::filesystem::path Dir;
};

TEST_F(PbxsimFiles, StateIsSavedOnExitAndLoadedOnStart) {
    const std::string state = PathOf("state.bin");
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // pbxsim reads it. Logging in with "4711" shows that the newline is not taken as part of
        // the password.
        std::ofstream(PathOf("password.txt")) << "4711\n";
    }
    const std::vector<std::string> args = {"--state", state, "--password-file", PathOf("password.txt"), "--model", "5"};
    const ByteString image = Pattern(30000, 8);
    // The first run starts without a state file, stores the image and stops. The second writes
    // nothing, so finding the image there proves that it came from the file.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        test::TSimProcess sim(args);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        TKXTDAcomm comm;
        comm.IpAddress = "127.0.0.1";
        comm.IpPort = sim.Port();
        comm.PbxModel = 5;
        ASSERT_EQ(comm.Connect("4711", chLan), crConnected);
        if (run == 0) {
            ASSERT_TRUE(comm.WriteWholeBlock(kId, image));
        }
        ByteString back;
        ASSERT_TRUE(comm.ReadWholeBlock(kId, back));
        EXPECT_EQ(back, image);
        comm.Disconnect();
        // Stop must come before the file is loaded, because the state is saved on exit.
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_TRUE(TPbxProgramme::Load(state).Has(kId));
    }
}

TEST_F(PbxsimFiles, DamagedStateFileAndBadOptionsStopTheStart) {
    const std::string state = PathOf("state.bin");
    {
        // The signature is valid, so the text is read as an earlier state file. The four bytes "
        // but" become the block count, and the next space (0x20) an id length of 32, which is more
        // than the bytes that remain. Hence the message "file ends inside".
        std::ofstream(state) << "PBXSIMP1 but not really";
    }
    test::TSimProcess damaged({"--state", state});
    EXPECT_FALSE(damaged.Start());
    EXPECT_NE(damaged.Log().find(state), std::string::npos) << damaged.Log();
    EXPECT_NE(damaged.Log().find("file ends inside"), std::string::npos) << damaged.Log();
    // The first entry names its type because a bare braced list gives the loop nothing to deduce;
    // the others convert to it. They cover an unknown model, a frame number below 1, a negative
    // delay, two password sources at once, a missing password file and an unknown option.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--model", "7"}, {"--fault", "silence@frame=0"},
                                         {"--latency-ms", "-1"}, {"--password", "a", "--password-file", "b"},
                                         {"--password-file", PathOf("missing")}, {"--bogus", "1"}}) {
        test::TSimProcess sim(bad);
        EXPECT_FALSE(sim.Start()) << bad[0];
        EXPECT_NE(sim.Log().find("pbxsim: "), std::string::npos);
    }
}

TEST(Pbxsim, LatencyDelaysEveryReply) {
    test::TSimProcess sim({"--latency-ms", "150"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TKXTDAcomm comm;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = sim.Port();
    // Taken after Start, so the launch of the program does not count towards the delay.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(comm.Connect("8052", chLan), crConnected);  // login, firmware and type replies
    // Three replies of 150 ms each make 450 ms. There is no upper limit, since that would depend
    // on the load of the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    comm.Disconnect();
}

}  // namespace
}  // namespace pbx
