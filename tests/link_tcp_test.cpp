// The TCP/IP link over real loopback sockets, and the communication object
// talking to a loopback PBX through it. The tests named Tsan also run in the
// ThreadSanitizer build: the receive thread streams into the ring while the
// reading thread consumes it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "link/Pipe_TcpIp.h"
#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/elapsed.h"
#include "support/loopback_server.h"

namespace pbx {
namespace {

using test::ReadExactly;
using test::ReadPrefixed;
using test::TLoopbackServer;
using test::WriteAll;
using test::Clock;
using test::MsSince;


// Waits (bounded) until the ring holds n bytes after from.
bool WaitForBytes(TTCPIPpipe& pipe, const TCircularPChar& from, std::size_t n) {
    const auto start = Clock::now();
    while (from.DistanceTo(pipe.WritePos()) < n) {
        if (MsSince(start) > 5000) return false;
        pipe.DataEvent.WaitFor(100);
    }
    return true;
}

TEST(TcpLink, RefusedConnectReturnsAtOnce) {
    TTCPIPpipe pipe;
    pipe.SetAddress("127.0.0.1", TLoopbackServer::UnusedPort());
    const auto start = Clock::now();
    EXPECT_FALSE(pipe.Open());
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(pipe.ErrorCode, ECONNREFUSED);
    EXPECT_FALSE(pipe.Connected());
    EXPECT_FALSE(pipe.Send("x"));
    EXPECT_EQ(pipe.Timeout, 8000);
    EXPECT_EQ(pipe.ConnectWait, 5000);
}

TEST(TcpLink, UnknownHostFailsWithAnError) {
    TTCPIPpipe pipe;
    pipe.SetAddress("no-such-host.invalid", 1);
    EXPECT_FALSE(pipe.Open());
    EXPECT_NE(pipe.ErrorCode, 0);
}

TEST(TcpLink, TwoSegmentsArriveAsTwoBatchesBackToBack) {
    std::atomic<bool> firstSeen{false};
    TLoopbackServer server([&](int fd) {
        WriteAll(fd, "abc");
        for (int i = 0; i < 500 && !firstSeen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WriteAll(fd, "defg");
        ByteString rest;
        ReadExactly(fd, 1, rest);  // until the link closes
    });
    TTCPIPpipe pipe;
    pipe.SetAddress("localhost", server.Port());
    const TCircularPChar origin = pipe.WritePos();
    ASSERT_TRUE(pipe.Open());
    ASSERT_TRUE(WaitForBytes(pipe, origin, 3));
    EXPECT_EQ(origin.TextTo(pipe.WritePos()), "abc");  // the first batch alone
    firstSeen = true;
    ASSERT_TRUE(WaitForBytes(pipe, origin, 7));
    EXPECT_EQ(origin.TextTo(pipe.WritePos()), "abcdefg");
    pipe.Close();
}

TEST(TcpLink, SendsAndSetAddressClosesAnOpenLink) {
    ByteString received;
    bool sawClose = false;
    auto server = std::make_unique<TLoopbackServer>([&](int fd) {
        ReadExactly(fd, 5, received);
        ByteString more;
        sawClose = !ReadExactly(fd, 1, more);
    });
    TTCPIPpipe pipe;
    pipe.SetAddress("127.0.0.1", server->Port());
    ASSERT_TRUE(pipe.Open());
    EXPECT_TRUE(pipe.Connected());
    EXPECT_TRUE(pipe.Send("hello"));
    pipe.SetAddress("127.0.0.1", 1);
    EXPECT_FALSE(pipe.Connected());
    EXPECT_EQ(pipe.Port, "1");
    server.reset();  // the server has seen the close
    EXPECT_EQ(received, "hello");
    EXPECT_TRUE(sawClose);
}

TEST(TcpLink, PeerCloseEndsTheLink) {
    TLoopbackServer server([](int fd) { ::shutdown(fd, SHUT_RDWR); });
    TTCPIPpipe pipe;
    pipe.SetAddress("127.0.0.1", server.Port());
    pipe.Open();  // may already see the close
    const auto start = Clock::now();
    while (pipe.Connected() && MsSince(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(pipe.Connected());
    EXPECT_NE(pipe.ErrorCode, 0);
}

TEST(TcpLink, CloseStopsAPendingConnect) {
    // A listener whose queue is full leaves further connects pending.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(fd, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    TTCPIPpipe pipe;
    pipe.ConnectWait = 200;
    pipe.SetAddress("127.0.0.1", ntohs(addr.sin_port));
    auto start = Clock::now();
    const bool opened = pipe.Open();
    if (opened) {
        GTEST_SKIP() << "the system accepted the connect; no pending connect to stop";
    }
    EXPECT_LT(MsSince(start), 2000);
    start = Clock::now();
    pipe.Close();
    EXPECT_LT(MsSince(start), 1000);
    for (int c : fillers) ::close(c);
    ::close(fd);
}

// A loopback PBX: answers the login and identity queries, the logout, and
// block reads of `frames` frames (kinds 1, 2..., 3) a window at a time.
void RunPbx(int fd, int frames, int window) {
    ByteString unit;
    auto send = [fd](const ByteString& frame) { return WriteAll(fd, WrapForLink(frame, true)); };
    int next = 0;
    auto sendWindow = [&] {
        while (next < frames) {
            ByteString data(248, static_cast<char>(next & 0xFF));
            const int kind = next == 0 ? 1 : next == frames - 1 ? 3 : 2;
            if (kind == 1) data.resize(244);
            send(BuildBlockReadReply(kind, static_cast<uint16_t>(next), data));
            ++next;
            if (kind == 3 || next % window == 0) break;
        }
    };
    while (ReadPrefixed(fd, unit)) {
        ByteString pw;
        TBlockReadRequest request;
        uint16_t n;
        if (unit == Bytes({WakeUpByte})) continue;
        if (ParseLoginFrame(unit, pw)) send(BuildLoginReply(pw == "1234"));
        else if (IsFirmwareQuery(unit)) send(BuildFirmwareReply("LOOPBACK"));
        else if (IsPbxTypeQuery(unit)) send(BuildPbxTypeReply("TDA"));
        else if (IsLogoutFrame(unit)) send(BuildPbxTypeReply(""));
        else if (ParseBlockReadRequest(unit, request)) {
            next = 0;
            sendWindow();
        } else if (ParseBlockReadAck(unit, n)) sendWindow();
    }
}

TEST(TcpLinkTsan, LoginAndStreamedBlockReadThroughTheRing) {
    // 300 frames of about 260 bytes pass the 8192-byte ring many times over.
    const int frames = 300;
    TLoopbackServer server([&](int fd) { RunPbx(fd, frames, 8); });
    TKXTDAcomm comm;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = server.Port();
    ASSERT_EQ(comm.Connect("1234", chLan), crConnected);
    EXPECT_TRUE(comm.IsTcp());
    EXPECT_EQ(comm.FirmwareText, "LOOPBACK");
    EXPECT_EQ(comm.PbxTypeReply, BuildPbxTypeReply("TDA"));
    ByteString data;
    int progressCalls = 0;
    comm.OnTransferProgress = [&](TKXTDAcomm&, int) { ++progressCalls; };
    // 300 records of 248 bytes: what the PBX sends (a read ends when a PBX sends more).
    ASSERT_TRUE(comm.ReadBlock(Bytes({1, 2, 3, 4, 5, 6}), 0, frames, 248, data));
    EXPECT_EQ(progressCalls, frames);
    ASSERT_EQ(data.size(), 244u + 248u * (frames - 1));
    EXPECT_EQ(ByteAt(data, 244 + 248 * 150), 151);
    comm.Disconnect();
    EXPECT_EQ(comm.Link(), nullptr);
}

TEST(TcpLinkTsan, WrongPasswordOverTheSocket) {
    TLoopbackServer server([](int fd) { RunPbx(fd, 1, 8); });
    TKXTDAcomm comm;
    comm.FailedConnectPause = 10;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = server.Port();
    EXPECT_EQ(comm.Connect("0000", chLan), crRefused);
    comm.Disconnect();  // frees the closed link
}

}  // namespace
}  // namespace pbx
