// A read whose reply arrives damaged (a wrong checksum, a stray byte, a frame
// lost from the sequence) is asked for again from its start, a few times at
// most; then it fails and says why. Against the simulator's engine over each
// link kind, and against a scripted PBX where the damage must be exact.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "simulator/PbxEngine.h"
#include "support/engine_link.h"
#include "support/fake_link.h"
#include "support/hex_bytes.h"
#include "support/sim_data.h"

namespace pbx {
namespace {

using test::kAddress;
using test::kId;
using test::Pattern;

// 4000 bytes: 20 reply frames of 200 bytes to a block read; three LZW blocks
// of several segments each to a whole-block read of 40000.
constexpr int kRecords = 250, kRecordSize = 16;
const ByteString kRecordsImage = Pattern(kRecords * kRecordSize);
const ByteString kWholeImage = Pattern(40000, 3);
const ByteString kWholeId = test::Hex("00 00 02 00");

struct Peer {
    TPbxEngineSettings Settings;
    std::unique_ptr<test::TInProcessPbx> Pbx;
    std::atomic<int> Requests{0};  // read requests the engine answered

    Peer(const std::vector<std::string>& faults) {
        for (const auto& f : faults) Settings.Faults.push_back(ParseFault(f));
        TPbxProgramme programme;
        programme.Set(kId, kRecordsImage);
        programme.Set(kWholeId, kWholeImage);
        Pbx = std::make_unique<test::TInProcessPbx>(Settings, programme);
        Pbx->WithEngine([this](TPbxEngine& e) {
            e.OnLog = [this](const std::string& line) {
                if (line.find("read of") != std::string::npos && line.find(" bytes ") != std::string::npos) ++Requests;
            };
            return 0;
        });
    }
    std::vector<std::string> Errors() {
        return Pbx->WithEngine([](TPbxEngine& e) { return e.Errors(); });
    }
};

struct RepeatCase {
    const char* Name;
    int Channel;
    bool Whole;           // whole-block read, else block read
    const char* Fault;    // KIND@TRIGGER
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.Name; }

class ReadRepeat : public ::testing::TestWithParam<RepeatCase> {};

// One damaged reply: the read is asked for once more and reads every byte.
TEST_P(ReadRepeat, OneDamagedReplyIsAskedForAgainAndTheReadIsWhole) {
    const RepeatCase& c = GetParam();
    Peer peer({c.Fault});
    TKXTDAcomm comm;
    comm.LoginRetryPause = 0;
    comm.FailedConnectPause = 0;
    peer.Pbx->Install(comm, 2000);
    ASSERT_EQ(comm.Connect("8052", c.Channel), crConnected);
    std::vector<std::string> repeats;
    comm.OnTransferRepeat = [&](TKXTDAcomm&, const std::string& why) { repeats.push_back(why); };
    std::vector<bool> ends;
    comm.OnTransferEnd = [&](TKXTDAcomm&, bool ok) { ends.push_back(ok); };
    ByteString data;
    const bool ok = c.Whole ? comm.ReadWholeBlock(kWholeId, data)
                            : comm.ReadBlock(kAddress, 0, kRecords, kRecordSize, data);
    ASSERT_TRUE(ok) << comm.LastError;
    EXPECT_EQ(data, c.Whole ? kWholeImage : kRecordsImage);
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_NE(repeats[0].find(std::string(c.Fault).rfind("checksum", 0) == 0 ? "checksum" : "starts no frame"),
              std::string::npos)
        << repeats[0];
    EXPECT_EQ(ends, std::vector<bool>{true});  // one transfer, however often asked for
    EXPECT_EQ(peer.Requests.load(), 2);
    // The PBX took the new request as one: no protocol error on its side.
    EXPECT_TRUE(peer.Errors().empty()) << ::testing::PrintToString(peer.Errors());
    // The line is clean afterwards: the next read needs no repeat.
    ASSERT_TRUE(comm.ReadBlock(kAddress, 0, kRecords, kRecordSize, data)) << comm.LastError;
    EXPECT_EQ(data, kRecordsImage);
    EXPECT_EQ(repeats.size(), 1u);
    comm.Disconnect();
}

// Block 0000012C is the block read, 00000200 the whole-block read. Replies
// count from 1: the first frame, one in the middle (after an
// acknowledgement), the last data frame (block read) or the end frame
// (whole-block read).
const RepeatCase kRepeatCases[] = {
    {"LanReadFirstChecksum", chLan, false, "checksum@block=0000012C,reply=1"},
    {"LanReadMiddleStray", chLan, false, "stray@block=0000012C,reply=10"},
    {"LanReadLastChecksum", chLan, false, "checksum@block=0000012C,reply=last"},
    {"SerialReadMiddleChecksum", chRS232, false, "checksum@block=0000012C,reply=9"},
    {"SerialReadLastStray", chRS232, false, "stray@block=0000012C,reply=last"},
    {"UsbReadMiddleStray", chUsb, false, "stray@block=0000012C,reply=12"},
    {"LanWholeAnswerStray", chLan, true, "stray@block=00000200,reply=1"},
    {"LanWholeSegmentChecksum", chLan, true, "checksum@block=00000200,reply=12"},
    {"SerialWholeEndChecksum", chRS232, true, "checksum@block=00000200,reply=last"},
    {"UsbWholeSegmentStray", chUsb, true, "stray@block=00000200,reply=7"},
};
INSTANTIATE_TEST_SUITE_P(Damage, ReadRepeat, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Damage on every reply (a block fault fires in every transfer request): the
// read is asked for ReadRepeats + 1 times, then fails and says so.
TEST(ReadRepeatLimit, EveryReplyDamagedFailsAfterTheRepeatsWithTheReason) {
    struct {
        bool Whole;
        const char* Fault;
        int Repeats;
    } cases[] = {
        {false, "checksum@block=0000012C", 3},
        {true, "stray@block=00000200", 3},
        {false, "stray@block=0000012C", 1},
        {true, "checksum@block=00000200", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Fault) + " repeats " + std::to_string(c.Repeats));
        Peer peer({c.Fault});
        TKXTDAcomm comm;
        comm.LoginRetryPause = 0;
        peer.Pbx->Install(comm, 2000);
        comm.ReadRepeats = c.Repeats;
        ASSERT_EQ(comm.Connect("8052", chLan), crConnected);
        int repeats = 0;
        comm.OnTransferRepeat = [&](TKXTDAcomm&, const std::string&) { ++repeats; };
        ByteString data;
        const bool ok = c.Whole ? comm.ReadWholeBlock(kWholeId, data)
                                : comm.ReadBlock(kAddress, 0, kRecords, kRecordSize, data);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(repeats, c.Repeats);
        EXPECT_EQ(peer.Requests.load(), c.Repeats + 1);
        const std::string block = c.Whole ? "00000200" : "0000012C";
        EXPECT_NE(comm.LastError.find("the read of block " + block + " was asked for " + std::to_string(c.Repeats + 1) +
                                      " times and every reply arrived damaged"),
                  std::string::npos)
            << comm.LastError;
        EXPECT_FALSE(comm.LinkLost()) << "a PBX that answers is not a lost link";
        EXPECT_TRUE(peer.Errors().empty()) << ::testing::PrintToString(peer.Errors());
        comm.Disconnect();
    }
}

// A reply frame missing from the sequence loses records: the read is asked
// for again, and the frames the PBX still sends of the abandoned reply are
// not taken for the new one.
TEST(ReadRepeatSequence, AFrameMissingFromTheReplyIsAskedForAgain) {
    using test::Framing;
    using test::TFakeLink;
    TKXTDAcomm comm;
    comm.SettleQuietMs = 100;
    int requests = 0;
    const ByteString a(10, 'a'), b(10, 'b'), c(10, 'c');
    auto& link = test::InstallLink(comm, Framing::Usb, [&](TFakeLink& l, const ByteString& frame) {
        TBlockReadRequest request;
        if (!ParseBlockReadRequest(frame, request)) return;
        if (++requests == 1) {
            l.Reply(BuildBlockReadReply(1, 0, a));
            l.Reply(BuildBlockReadReply(3, 2, c));  // frame 1 lost on the line
            return;
        }
        l.Reply(BuildBlockReadReply(1, 0, a));
        l.Reply(BuildBlockReadReply(2, 1, b));
        l.Reply(BuildBlockReadReply(3, 2, c));
    });
    std::vector<std::string> why;
    comm.OnTransferRepeat = [&](TKXTDAcomm&, const std::string& w) { why.push_back(w); };
    ByteString data;
    ASSERT_TRUE(comm.ReadBlock(kAddress, 0, 3, 10, data)) << comm.LastError;
    EXPECT_EQ(data, a + b + c);
    EXPECT_EQ(requests, 2);
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0], "reply frame 2 where frame 1 was due");
    link.Flush();
}

// A frame cut short with nothing after it is found only when the time-out
// ends the wait; bytes arrived, so the line is noisy, not lost: asked again.
TEST(ReadRepeatSequence, AFrameCutShortIsAskedForAgainAfterTheTimeOut) {
    using test::Framing;
    using test::TFakeLink;
    TKXTDAcomm comm;
    comm.SettleQuietMs = 50;
    int requests = 0;
    const ByteString body = test::Hex("00 05 01 02 03 04 05 06 07");  // one kind-0 frame
    test::InstallLink(comm, Framing::Serial, [&](TFakeLink& l, const ByteString& frame) {
        TBlockReadRequest request;
        if (!ParseBlockReadRequest(frame, request)) return;
        const ByteString reply = BuildBlockReadReply(0, 0, body);
        if (++requests == 1) l.ReplyRaw(reply.substr(0, reply.size() - 3));
        else l.Reply(reply);
    });
    std::vector<std::string> why;
    comm.OnTransferRepeat = [&](TKXTDAcomm&, const std::string& w) { why.push_back(w); };
    ByteString data;
    ASSERT_TRUE(comm.ReadBlock(kAddress, 0, 3, 3, data)) << comm.LastError;
    EXPECT_EQ(data, body);
    EXPECT_EQ(requests, 2);
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0], "a frame cut short (11 bytes, then nothing)");
}

}  // namespace
}  // namespace pbx
