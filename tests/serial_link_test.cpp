// The RS-232 link: what it asks of the port (name, line settings, writes, the
// DSR line) through a port double, and the link over a real pseudo-terminal.
#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/Pipe_RS232.h"
#include "link/serial_port_posix.h"
#include "protocol/CommKXTDA.h"
#include "support/pseudo_terminal.h"
#include "support/ring_stream.h"

namespace pbx {
namespace {

// What the port double saw and how it behaves; shared with the test.
struct PortScript {
    // The double holds M whenever it touches the script, because the link's receive thread and the
    // test's thread both call into it.
    std::mutex M;
    // Notified by Deliver, Fail and CancelWait, the three events that can end a blocked
    // WaitForInput.
    std::condition_variable Changed;
    // Behaviour.
    int OpenError = 0;
    // Returned by Configure after a successful Open, so the two steps can be made to fail
    // separately.
    int ConfigureError = 0;
    // When false, ModemStatus fails and gives no lines, as a pseudo-terminal does.
    bool ModemReportable = true;
    // DSR is on unless a test changes it, so a connect is not stopped by the line check.
    int ModemLines = ModemDsr | ModemCts;
    bool Writable = true;
    // Each element is one batch: WaitingBytes gives the size of the front one and Receive takes it
    // whole.
    std::deque<ByteString> Incoming;
    // Reported only once Incoming is empty, so bytes delivered before the failure still get
    // through.
    int ReceiveFailure = 0;
    // Observations.
    std::string OpenedName;
    TSerialLine Line;
    bool Configured = false;
    // One element for each Write call, which lets a test count the writes as well as compare the
    // bytes.
    std::vector<ByteString> Writes;
    // Nothing in the double clears this, so every wait after a cancel returns at once, also on
    // another port that shares the script.
    bool Cancelled = false;
    // Counts destroyed ports, which shows that a link has let go of its port and not merely closed
    // it.
    int Destroyed = 0;

    void Deliver(const ByteString& bytes) {
        std::lock_guard<std::mutex> lock(M);
        Incoming.push_back(bytes);
        Changed.notify_all();
    }
    void Fail(int error) {
        std::lock_guard<std::mutex> lock(M);
        ReceiveFailure = error;
        Changed.notify_all();
    }
};

class PortDouble : public TSerialPort {
public:
    // Shared ownership keeps the script alive after the link has destroyed the port, so the test
    // can still read what was recorded.
    explicit PortDouble(std::shared_ptr<PortScript> s) : S(std::move(s)) {}
    ~PortDouble() override {
        std::lock_guard<std::mutex> lock(S->M);
        ++S->Destroyed;
    }
    bool Open(const std::string& name) override {
        std::lock_guard<std::mutex> lock(S->M);
        S->OpenedName = name;
        // A zero error clears what an earlier call left behind, and the port counts as open only
        // in that case.
        Error = S->OpenError;
        IsOpenFlag = Error == 0;
        return IsOpenFlag;
    }
    bool Configure(const TSerialLine& line) override {
        std::lock_guard<std::mutex> lock(S->M);
        // The line is recorded even when the call is about to report a failure.
        S->Line = line;
        S->Configured = true;
        Error = S->ConfigureError;
        return Error == 0;
    }
    bool IsOpen() const override { return IsOpenFlag; }
    int LastError() const override { return Error; }
    int ReceiveError() const override { return RecvError; }
    void Close() override { IsOpenFlag = false; }
    TSerialWait WaitForInput() override {
        std::unique_lock<std::mutex> lock(S->M);
        // The condition is tested again after each wake-up, so a spurious one does not end the
        // wait, and an event that came before the wait is not missed.
        S->Changed.wait(lock, [&] { return S->Cancelled || !S->Incoming.empty() || S->ReceiveFailure != 0; });
        // A cancel wins over waiting data, so closing does not first have to drain the queue. Data
        // in turn wins over a failure.
        if (S->Cancelled) return TSerialWait::Woken;
        if (S->Incoming.empty()) {
            RecvError = S->ReceiveFailure;
            return TSerialWait::Failed;
        }
        // The batch stays in the queue; the caller has to fetch it with Receive or the next wait
        // returns at once.
        return TSerialWait::Input;
    }
    void CancelWait() override {
        std::lock_guard<std::mutex> lock(S->M);
        S->Cancelled = true;
        S->Changed.notify_all();
    }
    int WaitingBytes() override {
        std::lock_guard<std::mutex> lock(S->M);
        return S->Incoming.empty() ? 0 : static_cast<int>(S->Incoming.front().size());
    }
    // Ignores its argument and never blocks: it hands over the front batch whole, or an empty
    // string when there is none. Either way it clears the receive error.
    ByteString Receive(int) override {
        std::lock_guard<std::mutex> lock(S->M);
        RecvError = 0;
        if (S->Incoming.empty()) return {};
        ByteString b = S->Incoming.front();
        S->Incoming.pop_front();
        return b;
    }
    // Answers at once without using the time-out, so a test of a blocked port costs no time.
    bool CanWrite(int) override {
        std::lock_guard<std::mutex> lock(S->M);
        return S->Writable;
    }
    bool Write(const ByteString& bytes) override {
        std::lock_guard<std::mutex> lock(S->M);
        S->Writes.push_back(bytes);
        return true;
    }
    bool OutputPending() override { return false; }
    bool ModemStatus(int& lines) override {
        std::lock_guard<std::mutex> lock(S->M);
        lines = S->ModemReportable ? S->ModemLines : 0;
        return S->ModemReportable;
    }

private:
    std::shared_ptr<PortScript> S;
    // These three are read and set without M in IsOpen, LastError, ReceiveError and Close, so they
    // are atomic to be usable from both threads.
    std::atomic<bool> IsOpenFlag{false};
    std::atomic<int> Error{0};
    std::atomic<int> RecvError{0};
};

// A link whose ports are doubles sharing one script.
struct DoubledLink {
    std::shared_ptr<PortScript> Script = std::make_shared<PortScript>();
    std::unique_ptr<TPipeRS232> Link = std::make_unique<TPipeRS232>();
    DoubledLink() {
        // The lambda captures a copy of the shared pointer and not this, so the factory does not
        // depend on where the DoubledLink lives. Each port it makes reports to the same script.
        auto s = Script;
        Link->MakePort = [s] { return std::make_unique<PortDouble>(s); };
    }
};

// Polls every millisecond, because the receive thread changes the link's state at its own pace.
// The condition is tested before the clock, so one that already holds succeeds at once; false
// means the time ran out.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SerialLink, PortThreeWithIndexes3010Opens9600N81WithRtsCts) {
    DoubledLink d;
    EXPECT_EQ(d.Link->Timeout, 5000);
    // The arguments are port, speed, parity, word length and stop bits. Apart from the port they
    // are table indexes: 3 is 9600 baud, 0 no parity, 1 eight data bits, 0 one stop bit.
    d.Link->SetParams(3, 3, 0, 1, 0);
    ASSERT_TRUE(d.Link->Open());
    EXPECT_TRUE(d.Link->Connected());
    EXPECT_EQ(d.Link->ErrorCode, 0);
    // The link is open and its receive thread may be using the script, so the lock is needed to
    // read it.
    std::lock_guard<std::mutex> lock(d.Script->M);
    EXPECT_EQ(d.Script->OpenedName, "COM3");
    EXPECT_EQ(d.Script->Line, (TSerialLine{9600, 8, 'N', 1, true, false}));
}

TEST(SerialLink, StopBitsIndexOneGivesTwoStopBits) {
    DoubledLink d;
    // Speed index 4 gives 19200, parity index 3 gives 'M', word length index 0 gives 7 data bits
    // and stop bits index 1 gives 2.
    d.Link->SetParams(1, 4, 3, 0, 1);
    ASSERT_TRUE(d.Link->Open());
    std::lock_guard<std::mutex> lock(d.Script->M);
    EXPECT_EQ(d.Script->Line, (TSerialLine{19200, 7, 'M', 2, true, false}));
}

TEST(SerialLink, ADevicePathIsOpenedInPlaceOfTheComPort) {
    DoubledLink d;
    d.Link->SetParams(3, 3, 0, 1, 0);
    // The path takes precedence over port number 3, which would otherwise have been opened as
    // COM3.
    d.Link->SetDevice("/dev/ttyUSB0");
    EXPECT_EQ(d.Link->PortName(), "/dev/ttyUSB0");
    ASSERT_TRUE(d.Link->Open());
    std::lock_guard<std::mutex> lock(d.Script->M);
    EXPECT_EQ(d.Script->OpenedName, "/dev/ttyUSB0");
}

TEST(SerialLink, SetParamsOnAnOpenLinkClosesItFirst) {
    DoubledLink d;
    d.Link->SetParams(3, 3, 0, 1, 0);
    ASSERT_TRUE(d.Link->Open());
    // Set by hand to look like a transfer in progress; closing has to clear it, or the link would
    // stay marked as busy.
    d.Link->Busy = true;
    d.Link->SetParams(4, 3, 0, 1, 1);
    EXPECT_FALSE(d.Link->Connected());
    // The thread has to be gone along with the port, since it would otherwise wait on a port that
    // has been destroyed.
    EXPECT_EQ(d.Link->ReadThread, nullptr);
    EXPECT_FALSE(d.Link->Busy);
    EXPECT_EQ(d.Script->Destroyed, 1);  // the port was released
    EXPECT_EQ(d.Link->ComPort, 4);
    EXPECT_EQ(d.Link->StopBitsIndex, 1);
}

TEST(SerialLink, AFilledFrameGoesOutInOneWrite) {
    DoubledLink d;
    d.Link->SetParams(3, 3, 0, 1, 0);
    ASSERT_TRUE(d.Link->Open());
    ByteString frame = Bytes({0x02, 0x11, 0x00, 0x16});
    // Four bytes of content followed by 128 zeros.
    frame.resize(132, '\0');
    EXPECT_TRUE(d.Link->Send(frame));
    std::lock_guard<std::mutex> lock(d.Script->M);
    // One element means the frame was not split; comparing only the joined bytes would not show
    // that.
    ASSERT_EQ(d.Script->Writes.size(), 1u);
    EXPECT_EQ(d.Script->Writes[0], frame);
}

TEST(SerialLink, SendFailsWhenNotConnectedOrThePortTakesNoOutput) {
    DoubledLink d;
    EXPECT_FALSE(d.Link->Send("x"));  // never opened
    d.Link->SetParams(3, 3, 0, 1, 0);
    ASSERT_TRUE(d.Link->Open());
    {
        // The inner block releases M before Send. The double's CanWrite takes the same mutex,
        // which is not recursive, so holding it here would deadlock.
        std::lock_guard<std::mutex> lock(d.Script->M);
        d.Script->Writable = false;
    }
    EXPECT_FALSE(d.Link->Send("x"));
    EXPECT_TRUE(d.Script->Writes.empty());
}

// The two port errors are what the double returns from Open and Configure; zero lets that step
// succeed. Expected is the value the link must leave in ErrorCode.
struct OpenFailureCase {
    const char* Name;
    int OpenError, ConfigureError, SpeedIndex;
    int Expected;
};

TEST(SerialLink, APortThatDoesNotOpenOrConfigureLeavesItsError) {
    // In the last case the double would accept everything. Index 9 has no entry in the speed
    // table, so the link itself must answer EINVAL.
    const OpenFailureCase cases[] = {
        {"open fails", ENOENT, 0, 3, ENOENT},
        {"configure fails", 0, EIO, 3, EIO},
        {"speed index outside the table", 0, 0, 9, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DoubledLink d;
        d.Script->OpenError = c.OpenError;
        d.Script->ConfigureError = c.ConfigureError;
        d.Link->SetParams(1, c.SpeedIndex, 0, 1, 0);
        EXPECT_FALSE(d.Link->Open());
        EXPECT_EQ(d.Link->ErrorCode, c.Expected);
        EXPECT_FALSE(d.Link->Connected());
        // A link that failed to open reports DSR as off, although the script's default has the
        // line on.
        EXPECT_FALSE(d.Link->DsrOn());
    }
}

TEST(SerialLink, ReceivedBatchesReachTheRingAndAReceiveErrorEndsTheLink) {
    DoubledLink d;
    d.Link->SetParams(3, 3, 0, 1, 0);
    ASSERT_TRUE(d.Link->Open());
    // Taken before the first delivery, so the distance from here to the link's write position is
    // the number of bytes received.
    const TCircularPChar start = d.Link->WritePos();
    d.Script->Deliver("abc");
    d.Script->Deliver("de");
    // Two batches of 3 and 2 bytes make 5. They are stored by the receive thread, so the test has
    // to wait for them.
    ASSERT_TRUE(WaitUntil([&] { return start.DistanceTo(d.Link->WritePos()) == 5; }));
    EXPECT_EQ(start.TextTo(d.Link->WritePos()), "abcde");
    // A zero wait only asks whether the event is set, so the arrival of data must have signalled
    // it already.
    EXPECT_TRUE(d.Link->DataEvent.WaitFor(0));

    // The queue is empty by now, so the double's wait returns Failed with this error, and the link
    // must take it over and disconnect.
    d.Script->Fail(EIO);
    ASSERT_TRUE(WaitUntil([&] { return !d.Link->Connected(); }));
    EXPECT_EQ(d.Link->ErrorCode, EIO);
    EXPECT_FALSE(d.Link->Send("x"));
}

// Reportable and Lines go into the script; Expected is what DsrOn must answer once the link is
// open.
struct DsrCase {
    const char* Name;
    bool Reportable;
    int Lines;
    bool Expected;
};

TEST(SerialLink, DsrFollowsTheModemLinesAndAPortWithoutThemCountsAsOn) {
    // The second case has other lines on, so a check for any modem line at all would wrongly pass
    // it as DSR.
    const DsrCase cases[] = {
        {"DSR on", true, ModemDsr | ModemCts, true},
        {"DSR off", true, ModemCts | ModemDcd, false},
        {"no modem lines to report", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DoubledLink d;
        d.Script->ModemReportable = c.Reportable;
        d.Script->ModemLines = c.Lines;
        // Before Open there is no port to ask, so the answer is false even in the cases that
        // expect true later.
        EXPECT_FALSE(d.Link->DsrOn());  // no thread yet
        d.Link->SetParams(3, 3, 0, 1, 0);
        ASSERT_TRUE(d.Link->Open());
        EXPECT_EQ(d.Link->DsrOn(), c.Expected);
    }
}

TEST(SerialLink, ConnectWithDsrOffAnswers6WithoutSendingTheLogin) {
    auto script = std::make_shared<PortScript>();
    script->ModemLines = ModemCts;  // DSR off
    TKXTDAcomm comm;
    // With both pauses at zero, the failing connect does not slow the test down.
    comm.LoginRetryPause = 0;
    comm.FailedConnectPause = 0;
    comm.ComPort = 3;
    comm.SpeedIndex = 3;
    comm.WordLenIndex = 1;
    // Takes the place of the usual way to make a link, so that Connect gets a link over the
    // double. The settings still come from the comm object, and the channel number is ignored.
    comm.LinkSource = [script](TKXTDAcomm& c, int) -> std::unique_ptr<TPipe> {
        auto link = std::make_unique<TPipeRS232>();
        link->MakePort = [script] { return std::make_unique<PortDouble>(script); };
        link->SetParams(c.ComPort, c.SpeedIndex, c.ParityIndex, c.WordLenIndex, c.StopBitsIndex);
        return link;
    };
    EXPECT_EQ(comm.Connect("8052", chRS232), crDsrOff);
    EXPECT_FALSE(comm.LoggedIn);
    // The frame filling and the window of 8 are already set for the serial channel although the
    // connect failed.
    EXPECT_TRUE(comm.PadFrames);
    EXPECT_EQ(comm.AckWindow, 8);
    std::lock_guard<std::mutex> lock(script->M);
    // An empty list means that not even a single wake-up byte went out before the DSR check.
    EXPECT_TRUE(script->Writes.empty()) << "sent " << script->Writes.size() << " writes";
    EXPECT_FALSE(comm.Link()->Connected());  // closed after the failed connect
}

TEST(SerialLink, TheRegisteredChannelUsesTheSettingsAndTheSerialDevice) {
    // The channel has to be registered before CreateLink, which here gets no LinkSource to make
    // the link.
    RegisterRS232Channel();
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TKXTDAcomm comm;
    comm.ComPort = 7;
    comm.SpeedIndex = 4;
    comm.StopBitsIndex = 1;
    comm.WordLenIndex = 1;
    // Both a port number and a path are set; the path decides what PortName gives, while ComPort
    // keeps its 7.
    comm.SerialDevice = pty.SlavePath();
    comm.CreateLink(chRS232);
    // Gives null when the channel made another kind of link, which the assertion below catches
    // before the pointer is used.
    auto* link = dynamic_cast<TPipeRS232*>(comm.Link());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->PortName(), pty.SlavePath());
    EXPECT_EQ(link->ComPort, 7);
    EXPECT_EQ(link->SpeedIndex, 4);
    EXPECT_EQ(link->StopBitsIndex, 1);
}

// ---- over a real pseudo-terminal ----

class SerialLinkPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        link.SetParams(3, 3, 0, 1, 0);
        link.SetDevice(pty.SlavePath());
        ASSERT_TRUE(link.Open()) << "error " << link.ErrorCode;
    }
    // Declared before the link and so destroyed after it: the link closes while the other side of
    // the line is still there.
    test::PseudoTerminal pty;
    TPipeRS232 link;
};

TEST_F(SerialLinkPty, TheLineIsConfiguredAsTheOtherSideSeesIt) {
    TSerialLine seen;
    // Reads the settings through the master side, so it checks what reached the terminal and not
    // what the link remembers.
    ASSERT_TRUE(ReadSerialLine(pty.MasterFd(), seen));
    EXPECT_EQ(seen.Baud, 9600);
    EXPECT_EQ(seen.DataBits, 8);
    EXPECT_EQ(seen.Parity, 'N');
    EXPECT_EQ(seen.StopBits, 1);
    EXPECT_TRUE(seen.HardwareFlow);
    EXPECT_FALSE(seen.SoftwareFlow);
    EXPECT_TRUE(link.DsrOn());  // a pty has no modem lines: counts as on
}

TEST_F(SerialLinkPty, BytesTravelBothWays) {
    ByteString frame = Bytes({0x03, 0x01, 0x00, 0x06, 0x01, 0x03, '8', '0', '5', '2'});
    frame.resize(132, '\0');
    ASSERT_TRUE(link.Send(frame));
    EXPECT_EQ(pty.ReadOnce(2000), frame);  // all 132 bytes from one write

    // The position is taken before the bytes are written, or some of them could already lie behind
    // it.
    const TCircularPChar start = link.WritePos();
    // Holds zero bytes and 0x13, the XOFF character. With software flow control on, the terminal
    // would swallow 0x13 and only four bytes would arrive.
    ASSERT_TRUE(pty.Write(Bytes({0x02, 0x11, 0x00, 0x00, 0x13})));
    ASSERT_TRUE(WaitUntil([&] { return start.DistanceTo(link.WritePos()) == 5; }));
    EXPECT_EQ(start.TextTo(link.WritePos()), Bytes({0x02, 0x11, 0x00, 0x00, 0x13}));
}

TEST_F(SerialLinkPty, TheReceiveThreadSleepsWhileTheLineIsQuiet) {
    // This clock counts the processor time of all threads in the process, so it includes the
    // receive thread, while sleeping adds nothing to it.
    timespec before{}, after{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // Seconds times 1000 plus nanoseconds divided by a million: a difference of 0 s and 2,500,000
    // ns is 2.5 ms.
    const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    EXPECT_LT(cpuMs, 100.0) << "a polling loop would burn the whole 300 ms";
    EXPECT_TRUE(link.Connected());
}

TEST_F(SerialLinkPty, AHangUpEndsTheLinkAndCloseStillReturns) {
    // Closing the master hangs up the line. The receive thread sees the error and ends the link
    // without any call from this thread.
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !link.Connected(); }));
    EXPECT_NE(link.ErrorCode, 0);
    // Close has to clear the flag and release the thread even when that thread has already ended
    // the link by itself.
    link.Busy = true;
    link.Close();
    EXPECT_FALSE(link.Busy);
    EXPECT_EQ(link.ReadThread, nullptr);
}

TEST_F(SerialLinkPty, CloseWakesTheBlockedThreadAndAReopenWorks) {
    // The receive thread is blocked on a quiet line here, so Close returns only if it can wake
    // that thread.
    link.Close();
    EXPECT_FALSE(link.Connected());
    // The wake-up used for closing must not carry over, or the new receive thread would stop at
    // once.
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Send("\x1b"));
    EXPECT_EQ(pty.ReadOnce(2000), "\x1b");
}

// The receive thread streams what a writer puts on the line into the ring
// while this thread reads it through its own position and sends now and then
// on the same port. The writer stays well within a ring of the reader. Every
// byte must arrive in order. (Also run under ThreadSanitizer.)
TEST(SerialLinkTsan, ReceiveThreadStreamsWhileTheReaderConsumesAndSends) {
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TPipeRS232 link;
    link.SetParams(3, 3, 0, 1, 0);
    link.SetDevice(pty.SlavePath());
    // Taken before Open, while no byte can have arrived yet, so the reader starts where the first
    // byte will be stored.
    TCircularPChar reader = link.WritePos();
    ASSERT_TRUE(link.Open());
    constexpr std::size_t kTotal = 60000;
    std::atomic<std::size_t> consumed{0};
    std::atomic<bool> done{false};
    // Needs no atomic: the writer thread alone changes it, and this thread reads it only after the
    // join.
    std::size_t echoed = 0;
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < kTotal) {
            echoed += pty.ReadOnce(0).size();  // what the reader sent
            // Batch sizes vary from 1 to 251, starting 1, 2, 4, 8, and the last one is cut to what
            // is left, so batch ends fall at changing places in the ring.
            const std::size_t batch = std::min<std::size_t>(1 + sent % 251, kTotal - sent);
            // Holds back while the batch would bring the unread bytes to 4096 or more. Without
            // this the writer could lap the reader and overwrite bytes not yet read.
            if (sent + batch - consumed.load() >= 4096) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            ByteString bytes(batch, '\0');
            // The values repeat every 251 bytes. That is a prime, so data displaced by a power of
            // two, such as a buffer size, does not match by chance.
            for (std::size_t i = 0; i < batch; ++i) bytes[i] = static_cast<char>((sent + i) % 251);
            if (!pty.Write(bytes)) break;
            sent += batch;
        }
        while (!done.load()) echoed += pty.ReadOnce(10).size();
        // A last read for pings still on their way when done was set.
        echoed += pty.ReadOnce(50).size();
    });
    std::size_t sends = 0;
    // A ping at every 5000 bytes read, while the writer keeps writing.
    const auto ping = [&](std::size_t got, std::size_t n) {
        // Compares the number of whole 5000s before and after a read: going from 4990 by 20 bytes
        // changes 0 to 1 and sends one ping. Only successful sends are counted.
        if (got / 5000 != (got + n) / 5000) sends += link.Send("ping") ? 1 : 0;
    };
    const test::TRingStreamRead read = test::ReadRingStream(link, reader, kTotal, consumed, ping);
    // The writer keeps draining the line until this is set, so it has to come before the join, or
    // the join would never return.
    done.store(true);
    writer.join();
    EXPECT_TRUE(read.InOrder);
    EXPECT_EQ(read.Got, kTotal);
    // Each ping is four bytes, and all of them must have reached the other side.
    EXPECT_EQ(echoed, sends * 4);
    EXPECT_TRUE(link.Connected());
    link.Close();
}

}  // namespace
}  // namespace pbx
