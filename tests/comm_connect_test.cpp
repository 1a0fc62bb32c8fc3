// Connecting, logging in, the identity queries, the exchange primitive and
// logging out, against a scripted in-process PBX.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/fake_link.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Framing;
using test::Hex;
using test::TFakeComm;
using test::TFakeLink;

// A PBX that answers the login (accepting or refusing), the firmware and the type query.
TFakeLink::Script Pbx(bool accept = true, ByteString firmware = "PSMPR", bool answerLogout = true) {
    // The lambda captures by value, so the script keeps its own copies of the three settings after
    // this function has returned. A frame that matches no branch, such as the lone wake-up byte
    // 1B, gets no answer.
    return [=](TFakeLink& link, const ByteString& frame) {
        ByteString pw;
        if (ParseLoginFrame(frame, pw)) link.Reply(BuildLoginReply(accept, Hex("AA BB")));
        else if (IsFirmwareQuery(frame)) link.Reply(BuildFirmwareReply(firmware));
        else if (IsPbxTypeQuery(frame)) link.Reply(BuildPbxTypeReply(Hex("11 22 33 44")));
        else if (IsLogoutFrame(frame) && answerLogout) link.Reply(BuildPbxTypeReply(""));
    };
}

// The cast drops the fraction of a millisecond, so 119.9 ms elapsed reads as 119. The steady clock
// keeps the timing checks unaffected by changes to the system time.
int64_t Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(CommConnect, LogsInAndReadsTheIdentityOnEveryChannel) {
    struct { int channel; Framing framing; bool pad; int window; } cases[] = {
        {chLan, Framing::Tcp, false, 8}, {chRS232, Framing::Serial, true, 8}, {chUsb, Framing::Usb, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        TFakeComm f(c.framing, Pbx());
        ASSERT_EQ(f.Comm.Connect("1234", c.channel), crConnected);
        EXPECT_TRUE(f.Comm.LoggedIn);
        EXPECT_EQ(f.Comm.PadFrames, c.pad);
        EXPECT_EQ(f.Comm.AckWindow, c.window);
        EXPECT_EQ(f.Comm.FirmwareText, "PSMPR");
        EXPECT_EQ(f.Comm.PbxTypeReply, BuildPbxTypeReply(Hex("11 22 33 44")));
        EXPECT_EQ(f.Comm.VersionReply, BuildLoginReply(true, Hex("AA BB")));
        EXPECT_EQ(f.Comm.IsTcp(), c.framing == Framing::Tcp);

        // Frames() gives the frames without the TCP length prefix, so one set of expectations
        // serves all three framings. Sends(), used below, gives the bytes as they went out.
        const auto frames = f.Link().Frames();
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0], Hex("1B"));
        EXPECT_EQ(frames[1], LoginFrame("1234"));
        EXPECT_EQ(frames[2], FirmwareQueryFrame());
        EXPECT_EQ(frames[3], PbxTypeQueryFrame());
        // The wake-up travels alone and unfilled; the login is filled on RS-232.
        const auto sends = f.Link().Sends();
        // On TCP a two-byte big-endian count goes before each send: one byte of wake-up gives 00
        // 01 1B.
        EXPECT_EQ(sends[0], c.framing == Framing::Tcp ? Hex("00 01 1B") : Hex("1B"));
        // A login is six bytes, the coded password and one closing byte. A four-byte password
        // therefore makes 11 bytes, or 13 with the TCP prefix, while the RS-232 send is filled up
        // to 132.
        EXPECT_EQ(sends[1].size(), c.framing == Framing::Serial ? 132u
                                   : c.framing == Framing::Tcp  ? LoginFrame("1234").size() + 2
                                                                : LoginFrame("1234").size());

        // The frames and sends are read before this call, because afterwards the comm object has
        // no link any more.
        f.Comm.Disconnect();
        EXPECT_FALSE(f.Comm.LoggedIn);
        EXPECT_EQ(f.Comm.Link(), nullptr);
    }
}

TEST(CommConnect, RefusedPasswordStopsAfterOneAttempt) {
    TFakeComm f(Framing::Tcp, Pbx(false));
    // The pause is served inside Connect, before it returns crRefused, which is why the elapsed
    // time below must reach 120 ms.
    f.Comm.FailedConnectPause = 120;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Comm.Connect("bad", chLan), crRefused);
    EXPECT_GE(Ms(start), 120);
    EXPECT_FALSE(f.Comm.LoggedIn);
    EXPECT_EQ(f.Link().FramesWithCommand(0x01), 1);  // one login, no queries
    EXPECT_FALSE(f.Link().Connected());              // closed, but kept until the next connect
    EXPECT_NE(f.Comm.Link(), nullptr);
    // The queries run only after an accepted login, so the placeholder text is still in place
    // here.
    EXPECT_EQ(f.Comm.FirmwareText, "???");
    // The closed link carries no logout, so Disconnect does not wait for one.
    const auto before = std::chrono::steady_clock::now();
    f.Comm.Disconnect();
    EXPECT_LT(Ms(before), 250);
    EXPECT_EQ(f.Comm.Link(), nullptr);
}

TEST(CommConnect, SilentPbxGetsThreeAttempts) {
    // The empty script never answers, and the last argument sets the reply time-out to 100 ms.
    // Each login attempt thus runs to its full time-out.
    TFakeComm f(Framing::Usb, [](TFakeLink&, const ByteString&) {}, 100);
    f.Comm.LoginRetryPause = 40;
    f.Comm.FailedConnectPause = 60;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Comm.Connect("1234", chUsb), crNoReply);
    // Three time-outs, three retry pauses and the final pause.
    EXPECT_GE(Ms(start), 3 * 100 + 3 * 40 + 60);
    EXPECT_EQ(f.Link().FramesWithCommand(0x01), 3);
    // The attempts share one link; a retry sends the login again without opening a new one.
    EXPECT_EQ(f.LinksCreated, 1);
    EXPECT_FALSE(f.Link().Connected());
}

TEST(CommConnect, ShortLoginReplyIsNoReply) {
    // A well-formed 47-byte frame: too short for a login reply.
    TFakeComm g(Framing::Usb, [](TFakeLink& link, const ByteString& frame) {
        // The size check skips the one-byte wake-up, which has no command byte at index 1. The
        // reply is 4 header bytes, 42 zero bytes (2A hex, the count in the header) and the
        // checksum, 47 in all.
        if (frame.size() > 1 && ByteAt(frame, 1) == 0x01) link.Reply(AddChecksum(Hex("03 01 00 2A") + ByteString(42, '\0')));
    }, 80);
    EXPECT_EQ(g.Comm.Connect("x", chUsb), crNoReply);
    EXPECT_EQ(g.Comm.VersionReply.size(), 47u);  // whatever arrived is kept
    // A reply that is too short is retried just like silence, unlike a refusal, which ends after
    // one login.
    EXPECT_EQ(g.Link().FramesWithCommand(0x01), 3);
}

TEST(CommConnect, LinkThatDoesNotOpen) {
    TFakeComm f(Framing::Tcp, Pbx());
    // This replaces the link source of the fixture, so it has to set LinkSeen itself for f.Link()
    // to find the new link. The raw pointer is taken before the move, since the unique_ptr is
    // empty afterwards.
    f.Comm.LinkSource = [&f](TKXTDAcomm&, int) {
        auto link = std::make_unique<TFakeLink>(Framing::Tcp);
        link->OpenResult = false;
        f.LinkSeen = link.get();
        return std::unique_ptr<TPipe>(std::move(link));
    };
    EXPECT_EQ(f.Comm.Connect("1234", chLan), crLinkNotOpen);
    // Not even the wake-up byte goes out when the link fails to open.
    EXPECT_TRUE(f.Link().Frames().empty());

    // Channels 1 and 2 need a registered link; an unknown channel has none.
    TKXTDAcomm plain;
    // This relies on no factory being registered for the channel. Registrations belong to the
    // class, not to one object, so a test that leaves one behind would change this result.
    EXPECT_EQ(plain.Connect("1234", chRS232), crLinkNotOpen);
    EXPECT_EQ(plain.Connect("1234", 7), crLinkNotOpen);
}

TEST(CommConnect, RegisteredChannelFactoryIsUsed) {
    TFakeLink* made = nullptr;
    TKXTDAcomm::RegisterChannel(chUsb, [&made](TKXTDAcomm& comm, int channel) {
        EXPECT_EQ(channel, chUsb);
        // The factory receives the comm object itself and reads the port settings from it, so they
        // must be set before Connect is called.
        EXPECT_EQ(comm.ComPort, 3);
        auto link = std::make_unique<TFakeLink>(Framing::Usb, Pbx());
        made = link.get();
        return std::unique_ptr<TPipe>(std::move(link));
    });
    TKXTDAcomm comm;
    comm.ComPort = 3;
    EXPECT_EQ(comm.Connect("1234", chUsb), crConnected);
    EXPECT_EQ(comm.Link(), made);
    comm.Disconnect();
    // The registration outlives this test's objects, and its lambda refers to the local variable
    // made. Left in place, a later USB connect would write through a dangling reference.
    TKXTDAcomm::RegisterChannel(chUsb, nullptr);
}

TEST(CommConnect, DsrOffSendsNoLogin) {
    TFakeComm f(Framing::Serial, Pbx());
    f.Comm.LinkSource = [&f](TKXTDAcomm&, int) {
        auto link = std::make_unique<TFakeLink>(Framing::Serial, Pbx());
        // With DSR off Connect gives up before the wake-up byte, so the frame list stays empty
        // even though the script would accept a login.
        link->Dsr = false;
        f.LinkSeen = link.get();
        return std::unique_ptr<TPipe>(std::move(link));
    };
    EXPECT_EQ(f.Comm.Connect("1234", chRS232), crDsrOff);
    EXPECT_TRUE(f.Link().Frames().empty());
}

TEST(CommConnect, PasswordCodingPerModelInTheLoginFrame) {
    // Models 0, 1 and 3 send the password as it is. Models 2, 5 and 6 XOR each byte with 5B (31
    // becomes 6A), model 4 inverts all bits (31 becomes CE), and model 7 sends no password bytes.
    struct { int model; const char* bytes; } cases[] = {
        {0, "31 32 33 34"}, {1, "31 32 33 34"}, {3, "31 32 33 34"}, {2, "6A 69 68 6F"},
        {5, "6A 69 68 6F"}, {6, "6A 69 68 6F"}, {4, "CE CD CC CB"}, {7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        TFakeComm f(Framing::Usb, Pbx());
        f.Comm.PbxModel = c.model;
        ASSERT_EQ(f.Comm.Connect("1234", chUsb), crConnected);
        // Index 0 holds the wake-up byte, so the login is the second frame.
        const ByteString login = f.Link().Frames().at(1);
        // Six bytes stand before the password and one after it, hence size - 7.
        EXPECT_EQ(login.substr(6, login.size() - 7), Hex(c.bytes));
        // The count at index 3 covers two further bytes besides the password: 6 for four
        // characters, and 2 for model 7 with none.
        EXPECT_EQ(ByteAt(login, 3), Hex(c.bytes).size() + 2);
    }
}

TEST(CommConnect, FirmwareTextIsTrimmedAndShortRepliesLeaveQuestionMarks) {
    {
        TFakeComm f(Framing::Usb, Pbx(true, Hex("41 42 43 44 FF FF FF FF FF FF")));
        ASSERT_EQ(f.Comm.Connect("1", chUsb), crConnected);
        EXPECT_EQ(f.Comm.FirmwareText, "ABCD");
    }
    {
        TFakeComm f(Framing::Usb, [](TFakeLink& link, const ByteString& frame) {
            ByteString pw;
            // The header count 1E matches the 30 letters and the checksum is right, so the frame
            // itself is well formed; it is only too short for a firmware reply. The type query
            // gets no answer at all and runs into the 80 ms time-out.
            if (ParseLoginFrame(frame, pw)) link.Reply(BuildLoginReply(true));
            else if (IsFirmwareQuery(frame)) link.Reply(AddChecksum(Hex("02 12 00 1E") + ByteString(30, 'A')));
        }, 80);
        ASSERT_EQ(f.Comm.Connect("1", chUsb), crConnected);  // the queries' results do not matter
        EXPECT_EQ(f.Comm.FirmwareText, "???");
        EXPECT_TRUE(f.Comm.PbxTypeReply.empty());
    }
}

TEST(CommExchange, StrayByteBeforeTheReplyTimesOutWithTheRawBytes) {
    for (Framing framing : {Framing::Usb, Framing::Tcp}) {
        TKXTDAcomm comm;
        test::InstallLink(comm, framing, [framing](TFakeLink& l, const ByteString&) {
            // ReplyRaw sends the bytes as given, so the TCP length prefix has to be written out
            // here.
            l.ReplyRaw((framing == Framing::Tcp ? Hex("00 0A") : ByteString()) + Hex("55") + BuildPbxTypeReply(""));
        }, 80);
        ByteString reply;
        // Exchange expects a frame that is already wrapped: on TCP the caller adds the length
        // prefix.
        EXPECT_FALSE(comm.Exchange(comm.IsTcp() ? WrapForLink(LogoutFrame(), true) : LogoutFrame(), reply));
        const ByteString frame = BuildPbxTypeReply("");
        EXPECT_EQ(reply, (framing == Framing::Tcp ? Hex("00 0A") : ByteString()) + Hex("55") + frame);
        // Busy must be cleared after a time-out too, or every later exchange on this link would be
        // refused.
        EXPECT_FALSE(comm.Link()->Busy);
    }
}

// A hook that runs a handler once, while the core waits.
struct OnceHook : TWaitHook {
    std::function<void()> Action;
    int Calls = 0;
    void ProcessEvents() override {
        ++Calls;
        // Action is emptied before the handler runs. A handler that itself waits calls
        // ProcessEvents again, and would otherwise start itself a second time. The explicit
        // nullptr is needed because a moved-from std::function has an unspecified state.
        if (auto a = std::move(Action)) {
            Action = nullptr;
            a();
        }
    }
};

TEST(CommExchange, SecondExchangeWhileOneWaitsIsRefused) {
    TKXTDAcomm comm;
    // Only the logout frame is answered. The type query sent by the outer exchange therefore waits
    // the full 500 ms, which gives the hook time to run.
    test::InstallLink(comm, Framing::Usb, [](TFakeLink& l, const ByteString& frame) {
        if (IsLogoutFrame(frame)) l.Reply(BuildPbxTypeReply(""));
    }, 500);
    OnceHook hook;
    // Both variables start with the opposite of what is expected, so the checks below also prove
    // that the nested call ran and emptied its reply.
    bool nestedResult = true;
    ByteString nestedReply = "x";
    hook.Action = [&] { nestedResult = comm.Exchange(LogoutFrame(), nestedReply); };
    comm.SetWaitHook(&hook);
    // The outer exchange waits (its reply never comes): the hook runs the nested one.
    ByteString reply;
    EXPECT_FALSE(comm.Exchange(PbxTypeQueryFrame(), reply));
    EXPECT_FALSE(nestedResult);
    EXPECT_TRUE(nestedReply.empty());
    EXPECT_GE(hook.Calls, 1);
    EXPECT_FALSE(comm.Link()->Busy);
    // Afterwards exchanges work again.
    EXPECT_TRUE(comm.Exchange(LogoutFrame(), reply));
}

TEST(CommExchange, DisconnectFromAHandlerDuringAWaitEndsTheWait) {
    TFakeComm f(Framing::Tcp, Pbx(), 2000);
    ASSERT_EQ(f.Comm.Connect("1", chLan), crConnected);
    OnceHook hook;
    // The link goes away while ReadBlock is still on the call stack, so the wait has to look for
    // it again after each call of the hook.
    hook.Action = [&] { f.Comm.Disconnect(); };
    f.Comm.SetWaitHook(&hook);
    ByteString data;
    const auto start = std::chrono::steady_clock::now();
    // Nobody answers the block read; the handler logs out meanwhile.
    EXPECT_FALSE(f.Comm.ReadBlock(Hex("01 02 03 04 05 06"), 0, 1, 1, data));
    // The limit lies below the 2000 ms reply time-out, so passing it shows that the wait ended
    // early.
    EXPECT_LT(Ms(start), 1500);
    EXPECT_EQ(f.Comm.Link(), nullptr);
    EXPECT_FALSE(f.Comm.LoggedIn);
}

TEST(CommExchange, DelayPumpsTheHook) {
    TKXTDAcomm comm;
    OnceHook hook;
    comm.SetWaitHook(&hook);
    const auto start = std::chrono::steady_clock::now();
    comm.Delay(120);
    EXPECT_GE(Ms(start), 120);
    // 120 ms makes steps of 50, 50 and 20 ms, hence at least three calls.
    EXPECT_GE(hook.Calls, 3);  // at least once per 50 ms step
}

TEST(CommExchange, DisconnectWaitsForTheLogoutAnswerOrTheTimeOut) {
    // The last script argument turns off only the logout answer, so the connect still succeeds and
    // Disconnect alone meets the 150 ms time-out.
    TFakeComm f(Framing::Usb, Pbx(true, "X", false), 150);
    ASSERT_EQ(f.Comm.Connect("1", chUsb), crConnected);
    const auto start = std::chrono::steady_clock::now();
    f.Comm.Disconnect();
    EXPECT_GE(Ms(start), 150);
    EXPECT_EQ(f.Comm.Link(), nullptr);
}

}  // namespace
}  // namespace pbx
