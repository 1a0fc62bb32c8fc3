// Links that never hang: a ring reset with the receiving side still storing,
// no file descriptors left for a wake-up pipe, a slow name resolver, a peer
// that sends noise or closes the connection, late replies to an earlier
// request, a serial line another program holds, and record totals that do
// not fit 32-bit signed arithmetic.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "link/Pipe_RS232.h"
#include "link/Pipe_TcpIp.h"
#include "link/Pipe_abstract.h"
#include "link/serial_port_posix.h"
#include "link/socket.h"
#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "protocol/record_values.h"
#include "protocol/wait_hook.h"
#include "support/fake_link.h"
#include "support/elapsed.h"
#include "support/hex_bytes.h"
#include "support/loopback_server.h"
#include "support/pseudo_terminal.h"

namespace pbx {
namespace {

using test::Framing;
using test::Hex;
using test::TFakeComm;
using test::TFakeLink;
using test::Clock;
using test::MsSince;


// Ends the test program when a step hangs: a hang must fail, not stall the suite.
class Watchdog {
public:
    Watchdog(int ms, const char* what) : Thread([this, ms, what] {
        for (int i = 0; i < ms / 10 && !Done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Done.load()) {
            std::fprintf(stderr, "hung for %d ms: %s\n", ms, what);
            std::_Exit(3);
        }
    }) {}
    ~Watchdog() {
        Done = true;
        Thread.join();
    }

private:
    std::atomic<bool> Done{false};
    std::thread Thread;
};

// ---- The ring reset ---------------------------------------------------------

TEST(LinkRingTsan, ClearWithAWriterRunning) {
    TTCPIPpipe pipe;  // any link: the ring is the base's
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) pipe.DataReceived(ByteString(300, '\x42'));
    });
    for (int i = 0; i < 2000; ++i) {
        pipe.Clear();
        const TCircularPChar start = pipe.WritePos();
        // What was stored before the reset stays where it is; the reader starts behind it.
        EXPECT_LT(start.DistanceTo(pipe.WritePos()), TPipe::RingSize);
    }
    stop = true;
    writer.join();
}

TEST(LinkRing, ClearKeepsTheWritePositionAndTheBytes) {
    TTCPIPpipe pipe;
    pipe.DataReceived("abc");
    pipe.Clear();
    EXPECT_EQ(pipe.WritePos().Index(), 3u);
    EXPECT_EQ(pipe.StorageData()[0], 'a');
    EXPECT_FALSE(pipe.DataEvent.WaitFor(0));  // the wake-up of the old bytes is gone
}

// A login whose first reply comes late, while the retry resets the ring and
// sends the login again.
TEST(LinkRingTsan, LateLoginReplyDuringTheRetry) {
    std::vector<std::thread> late;
    int logins = 0;
    TFakeComm f(Framing::Tcp, [&](TFakeLink& link, const ByteString& frame) {
        ByteString pw;
        if (ParseLoginFrame(frame, pw)) {
            if (++logins == 1) {
                // Arrives after the first attempt's time-out: during the retry.
                late.emplace_back([&link] {
                    for (int i = 0; i < 40; ++i) {
                        link.Reply(BuildLoginReply(true));
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
            } else {
                link.Reply(BuildLoginReply(true));
            }
        } else if (IsFirmwareQuery(frame)) {
            link.Reply(BuildFirmwareReply("LATE"));
        } else if (IsPbxTypeQuery(frame)) {
            link.Reply(BuildPbxTypeReply(Hex("11 01 00 00 05")));
        }
    }, 150);
    f.Comm.LoginRetryPause = 1;
    EXPECT_EQ(f.Comm.Connect("8052", chLan), crConnected);
    for (auto& t : late) t.join();
    f.Link().Flush();
    EXPECT_EQ(f.Comm.FirmwareText, "LATE");
    EXPECT_EQ(f.Comm.PbxTypeReply, BuildPbxTypeReply(Hex("11 01 00 00 05")));
}

// ---- No file descriptors left for the wake-up pipe --------------------------

// Uses up every file descriptor but one: enough for a socket or a device,
// not for a pipe. Gives them back when it goes.
class OneFdLeft {
public:
    OneFdLeft() {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit low = Saved;
        low.rlim_cur = std::min<rlim_t>(Saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            Held.push_back(fd);
        }
        if (!Held.empty()) {
            ::close(Held.back());
            Held.pop_back();
        }
    }
    ~OneFdLeft() {
        for (int fd : Held) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &Saved);
    }

private:
    rlimit Saved{};
    std::vector<int> Held;
};

TEST(LinkOpen, WithoutAWakeUpPipeOpenFailsAtOnce) {
#ifdef __SANITIZE_ADDRESS__
    // UBSan's type checks open files of their own: with none left they fail.
    GTEST_SKIP() << "needs file descriptors the sanitizer runtime takes";
#endif
    test::TLoopbackServer server([](int fd) {
        char b;
        while (::read(fd, &b, 1) > 0) {
        }
    });
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.HoldSlave();

    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TPipe>()> Make;
    } cases[] = {
        {"LAN",
         [&] {
             auto link = std::make_unique<TTCPIPpipe>();
             link->SetAddress("127.0.0.1", server.Port());
             link->ConnectWait = 2000;
             return std::unique_ptr<TPipe>(std::move(link));
         }},
        {"RS-232",
         [&] {
             auto link = std::make_unique<TPipeRS232>();
             link->SetParams(1, 3, 0, 1, 0);
             link->SetDevice(pty.SlavePath());
             link->Timeout = 2000;
             return std::unique_ptr<TPipe>(std::move(link));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto link = c.Make();
        Watchdog watchdog(8000, "Open or Close of a link without its wake-up pipe");
        const auto start = Clock::now();
        bool opened = true;
        int error = 0;
        {
            OneFdLeft exhausted;
            opened = link->Open();
            error = link->ErrorCode.load();
            link->Close();
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, EMFILE);
        EXPECT_LT(MsSince(start), 1000);
    }
}

// ---- A slow resolver ----------------------------------------------------------

std::atomic<int> gResolverCalls{0};

int SlowResolver(const char* host, const char* port, const addrinfo* hints, addrinfo** result) {
    ++gResolverCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return ::getaddrinfo(host, port, hints, result);
}

struct ResolverScope {
    ResolverScope() {
        gResolverCalls = 0;
        SetHostResolver(SlowResolver);
    }
    ~ResolverScope() { SetHostResolver(nullptr); }
};

TEST(LinkOpen, ASlowNameDoesNotHoldClose) {
    ResolverScope slow;
    TTCPIPpipe link;
    link.SetAddress("pbx.invalid", 35300);
    link.ConnectWait = 300;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Open());
    EXPECT_GE(MsSince(start), 250);
    const auto closing = Clock::now();
    link.Close();
    EXPECT_LT(MsSince(closing), 300);
    EXPECT_EQ(gResolverCalls.load(), 1);
}

TEST(LinkOpen, NumericAddressesSkipTheResolver) {
    ResolverScope slow;
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        const int port = test::TLoopbackServer::UnusedPort();
        TTCPIPpipe link;
        link.SetAddress(address, port);
        const auto start = Clock::now();
        EXPECT_FALSE(link.Open());  // refused (or no IPv6 here): at once, without the resolver
        EXPECT_LT(MsSince(start), 1000);
    }
    EXPECT_EQ(gResolverCalls.load(), 0);
}

// A window waiting on a connect stays alive: the wait hook runs in short steps
// all through it, and a handler that disconnects there ends the connect at
// once without freeing the link under the wait.
struct CountingHook : TWaitHook {
    std::function<void()> OnCall;
    int Calls = 0;
    void ProcessEvents() override {
        ++Calls;
        if (OnCall) OnCall();
    }
};

TEST(LinkOpen, TheWindowStaysAliveDuringTheConnectWait) {
    ResolverScope slow;  // the name takes 1.5 s to resolve (and then fails)
    // Connects to that name with the hook installed; the time it took in ms.
    auto connect = [](TKXTDAcomm& comm, CountingHook& hook) {
        comm.SetWaitHook(&hook);
        comm.IpAddress = "pbx.invalid";
        comm.IpPort = 35300;
        const auto start = Clock::now();
        EXPECT_EQ(comm.Connect("1234", chLan), crLinkNotOpen);
        return MsSince(start);
    };
    {
        TKXTDAcomm comm;
        CountingHook hook;
        EXPECT_GE(connect(comm, hook), 1400);
        EXPECT_GE(hook.Calls, 1400 / 100) << "the hook must run at least every 100 ms";
    }
    {
        TKXTDAcomm comm;
        CountingHook hook;
        hook.OnCall = [&] {
            if (hook.Calls == 3) comm.Disconnect();  // the user gives up
        };
        EXPECT_LT(connect(comm, hook), 1000);
        EXPECT_FALSE(comm.LoggedIn);
    }
}

// ---- Noise and a closed connection --------------------------------------------

// A communication object whose LAN or RS-232 link is the real one, with a
// short time-out, and short pauses between the login attempts.
struct RealLinkComm {
    TKXTDAcomm Comm;
    RealLinkComm(int timeoutMs, std::function<std::unique_ptr<TPipe>()> make) {
        Comm.LinkSource = [timeoutMs, make](TKXTDAcomm&, int) {
            auto link = make();
            link->Timeout = timeoutMs;
            return link;
        };
        Comm.LoginRetryPause = 10;
        Comm.FailedConnectPause = 10;
    }
};

TEST(LinkWait, NoiseEndsEveryWaitWithinOneTimeOut) {
    std::atomic<bool> stop{false};
    // Sends one byte that makes no frame every 40 ms, for at most 6 s.
    auto noise = [&](const std::function<bool(const ByteString&)>& write) {
        for (int i = 0; i < 150 && !stop.load(); ++i) {
            if (!write("\x55")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };
    test::TLoopbackServer server([&](int fd) { noise([fd](const ByteString& b) { return test::WriteAll(fd, b); }); });
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.HoldSlave();
    std::thread serialNoise([&] { noise([&](const ByteString& b) { return pty.Write(b); }); });

    struct Case {
        const char* Name;
        int Channel;
        std::function<std::unique_ptr<TPipe>()> Make;
    } cases[] = {
        {"LAN", chLan,
         [&] {
             return std::unique_ptr<TPipe>(std::make_unique<TTCPIPpipe>());
         }},
        {"RS-232", chRS232,
         [&] {
             auto link = std::make_unique<TPipeRS232>();
             link->SetParams(1, 3, 0, 1, 0);
             link->SetDevice(pty.SlavePath());
             return std::unique_ptr<TPipe>(std::move(link));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RealLinkComm r(300, c.Make);
        r.Comm.IpAddress = "127.0.0.1";  // Connect hands these to the LAN link
        r.Comm.IpPort = server.Port();
        const auto start = Clock::now();
        EXPECT_EQ(r.Comm.Connect("8052", c.Channel), crNoReply);
        // Three attempts of one time-out each (and a little), however long the noise goes on.
        EXPECT_LT(MsSince(start), 3 * 300 + 900);
        EXPECT_NE(r.Comm.LastError.find("no reply within 300 ms"), std::string::npos) << r.Comm.LastError;
        EXPECT_NE(r.Comm.LastError.find("bytes arrived that make no valid reply frame"), std::string::npos)
            << r.Comm.LastError;
    }
    stop = true;
    serialNoise.join();
}

TEST(LinkWait, APeerThatClosesIsReportedAtOnce) {
    test::TLoopbackServer server([](int fd) {
        ByteString unit;
        test::ReadPrefixed(fd, unit);  // the wake-up byte, then the PBX hangs up
    });
    RealLinkComm r(3000, [] { return std::unique_ptr<TPipe>(std::make_unique<TTCPIPpipe>()); });
    r.Comm.IpAddress = "127.0.0.1";
    r.Comm.IpPort = server.Port();
    const auto start = Clock::now();
    EXPECT_EQ(r.Comm.Connect("8052", chLan), crNoReply);
    EXPECT_LT(MsSince(start), 1500);  // not three time-outs of 3 s
    EXPECT_EQ(r.Comm.LastError, "the PBX closed the connection");
}

// ---- Replies to another request ---------------------------------------------------

TEST(LinkWait, AReplyToAnEarlierRequestIsNotTheAnswer) {
    TFakeComm f(Framing::Tcp, [](TFakeLink& link, const ByteString& frame) {
        ByteString pw;
        if (ParseLoginFrame(frame, pw)) {
            link.Reply(BuildLoginReply(true));
        } else if (IsFirmwareQuery(frame)) {
            link.Reply(BuildLoginReply(true));  // a late login reply first
            link.Reply(BuildFirmwareReply("V1.2"));
        } else if (IsPbxTypeQuery(frame)) {
            link.Reply(BuildLoginReply(true));
            link.Reply(BuildFirmwareReply("V1.2"));
            link.Reply(BuildPbxTypeReply(Hex("11 01 00 00 05")));
        }
    });
    ASSERT_EQ(f.Comm.Connect("8052", chLan), crConnected);
    EXPECT_EQ(f.Comm.FirmwareText, "V1.2");
    EXPECT_EQ(f.Comm.PbxTypeReply, BuildPbxTypeReply(Hex("11 01 00 00 05")));
}

// A reply frame with another command byte (its checksum made again).
ByteString WithCommand(const ByteString& frame, uint8_t command) {
    ByteString body = frame.substr(0, frame.size() - 1);
    body[1] = static_cast<char>(command);
    return AddChecksum(body);
}

// The firmware reply is recognised by its length: PBXs answer the query with
// command 0x12 or with the query's own 0x11, and both give the firmware text,
// also after a late reply to an earlier request that is passed over.
TEST(LinkWait, TheFirmwareReplyIsTakenWithEitherCommandByte) {
    const struct {
        const char* Name;
        uint8_t Command;
        bool LateLoginReplyFirst;
    } cases[] = {
        {"command 0x12", 0x12, false},
        {"command 0x11", 0x11, false},
        {"command 0x12 after a late login reply", 0x12, true},
        {"command 0x11 after a late login reply", 0x11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeComm f(Framing::Tcp, [&c](TFakeLink& link, const ByteString& frame) {
            ByteString pw;
            if (ParseLoginFrame(frame, pw)) {
                link.Reply(BuildLoginReply(true));
            } else if (IsFirmwareQuery(frame)) {
                if (c.LateLoginReplyFirst) link.Reply(BuildLoginReply(true));
                link.Reply(WithCommand(BuildFirmwareReply("V2.0"), c.Command));
            } else if (IsPbxTypeQuery(frame)) {
                link.Reply(BuildPbxTypeReply(Hex("11 01 00 00 05")));
            }
        });
        ASSERT_EQ(f.Comm.Connect("8052", chLan), crConnected);
        EXPECT_EQ(f.Comm.FirmwareText, "V2.0");
        EXPECT_EQ(f.Comm.PbxTypeReply, BuildPbxTypeReply(Hex("11 01 00 00 05")));
    }
}

TEST(LinkWait, WhichRepliesAnswerWhichRequests) {
    const ByteString login = LoginFrame("8052");
    struct {
        const char* Name;
        ByteString Request, Reply;
        bool Answers;
    } cases[] = {
        {"login reply to the login", login, BuildLoginReply(true), true},
        {"refusal to the login", login, BuildLoginReply(false), true},
        {"type reply to the type query", PbxTypeQueryFrame(), BuildPbxTypeReply(Hex("11 01 00 00 05")), true},
        {"late login reply to the type query", PbxTypeQueryFrame(), BuildLoginReply(true), false},
        {"late login reply to the logout", LogoutFrame(), BuildLoginReply(true), false},
        {"firmware reply to its query", FirmwareQueryFrame(), BuildFirmwareReply("X"), true},
        {"login reply to the firmware query", FirmwareQueryFrame(), BuildLoginReply(true), false},
        {"write acknowledgement to a block write",
         BlockWriteFirstFrame(Hex("00 00 00 00 00 01"), 0, 1, 4, 4, "abcd"), BuildBlockWriteAck(0), true},
        {"firmware reply to a block write", BlockWriteFirstFrame(Hex("00 00 00 00 00 01"), 0, 1, 4, 4, "abcd"),
         BuildFirmwareReply("X"), false},
        {"answer to a whole-block write", WholeBlockWriteRequest(Hex("00 00 00 01"), 10, 1),
         BuildWholeBlockWriteAnswer(), true},
        {"final answer to the whole-block write closing", WholeBlockWriteClosing(1),
         BuildWholeBlockWriteFinalAnswer(), true},
        {"write answer to the closing", WholeBlockWriteClosing(1), BuildWholeBlockWriteAnswer(), false},
        // The firmware reply's command byte is not fixed: only answers to other requests are passed over.
        {"firmware reply with command 0x11", FirmwareQueryFrame(), WithCommand(BuildFirmwareReply("X"), 0x11), true},
        {"late type reply to the firmware query", FirmwareQueryFrame(), BuildPbxTypeReply(Hex("11 01 00 00 05")), false},
        {"late whole-block read segment to the firmware query", FirmwareQueryFrame(),
         BuildWholeBlockReadSegment(0, 0, true, ByteString(40, 'x')), false},
        {"late firmware reply to the type query", PbxTypeQueryFrame(), BuildFirmwareReply("X"), false},
        {"late write acknowledgement to a block read", BlockReadRequest(Hex("00 00 00 00 00 01"), 0, 1, 4),
         BuildBlockWriteAck(0), false},
        {"a frame of no known answer to a block write", BlockWriteFirstFrame(Hex("00 00 00 00 00 01"), 0, 1, 4, 4, "abcd"),
         WithCommand(BuildBlockWriteAck(0), 0x11), true},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyAnswers(c.Request, c.Reply), c.Answers) << c.Name;
}

// ---- One program on a serial line -------------------------------------------------

TEST(LinkOpen, ASerialLineInUseIsRefused) {
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TPosixSerialPort first, second;
    ASSERT_TRUE(first.Open(pty.SlavePath()));
    EXPECT_FALSE(second.Open(pty.SlavePath()));
    EXPECT_EQ(second.LastError(), EBUSY);
    first.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath()));  // free again once the first has let go
}

// ---- Totals beyond 32-bit signed arithmetic ------------------------------------------

TEST(LinkTotals, RecordCountTimesSizeIsCountedWide) {
    // 65535 x 65535 overflows a 32-bit int; the wire takes the product's low 16 bits.
    const ByteString request = BlockReadRequest(Hex("00 00 00 00 00 01"), 0, 65535, 65535);
    EXPECT_EQ(GetBEWord(request, 25), static_cast<uint16_t>(uint32_t{65535} * 65535u));

    int started = -1;
    ByteString sentRequest;
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Usb, [&](TFakeLink& link, const ByteString& frame) {
        if (frame.size() == 27) {
            sentRequest = frame;
            link.Reply(BuildBlockReadReply(0, 0, Hex("01 02 03")));
        }
    });
    comm.OnTransferStart = [&](TKXTDAcomm&, const ByteString&, int total) { started = total; };
    ByteString data;
    EXPECT_TRUE(comm.ReadBlock(Hex("00 00 00 00 00 01"), 0, 50000, 50000, data));
    EXPECT_EQ(started, INT_MAX);  // 2.5e9 bytes, shown as the largest count the event takes
    EXPECT_EQ(GetBEWord(sentRequest, 25), static_cast<uint16_t>(uint64_t{50000} * 50000u));

    // A write of more than 65535 bytes cannot be announced: refused without a byte sent.
    TKXTDAcomm writer;
    TFakeLink& link = test::InstallLink(writer, Framing::Usb, {});
    EXPECT_FALSE(writer.WriteBlock(Hex("00 00 00 00 00 01"), 0, 40000, 60000, ByteString(100, 'x'), 100, false));
    EXPECT_TRUE(link.Frames().empty());
    EXPECT_NE(writer.LastError.find("at most 65535 bytes"), std::string::npos) << writer.LastError;
}

}  // namespace
}  // namespace pbx
