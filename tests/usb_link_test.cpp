// The USB link over the stand-in driver library (built in this tree as
// tools/usbstandin/libkxtdausb.so), which plays an attached PBX with the
// simulator's engine and calls back on a thread of its own.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/Read_all.h"
#include "app/connection_state.h"
#include "link/KXTDA_USB.h"
#include "link/Pipe_USB.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxProgramme.h"
#include "support/file_text.h"
#include "support/paths.h"
#include "support/read_tables.h"
#include "support/ring_stream.h"

namespace pbx {
namespace {

std::string StandIn() { return test::BinaryDir() + "/tools/usbstandin/libkxtdausb.so"; }

// Block 00000010 of 1000 bytes and block 00000020 of 5000 bytes, bytes in runs.
TPbxProgramme TestProgramme() {
    TPbxProgramme p;
    ByteString a, b;
    for (int i = 0; i < 1000; ++i) a.push_back(static_cast<char>(i / 7));
    for (int i = 0; i < 5000; ++i) b.push_back(static_cast<char>((i / 13) * 31));
    p.Set(Bytes({0, 0, 0, 0x10}), a);
    p.Set(Bytes({0, 0, 0, 0x20}), b);
    return p;
}

class UsbLink : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/usb_link_test_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        Dir = dir;
        StatePath = Dir + "/state.pbx";
        LogPath = Dir + "/usb.log";
        TestProgramme().Save(StatePath);
        ::setenv("PBXSIM_USB_STATE", StatePath.c_str(), 1);
        ::setenv("PBXSIM_USB_LOG", LogPath.c_str(), 1);
        ::unsetenv("PBXSIM_USB_ATTACHED");
        ::unsetenv("PBXSIM_USB_MODEL");
        ::unsetenv("PBXSIM_USB_PASSWORD");
        ::unsetenv("PBXSIM_USB_FAULT");
        TKXTDAUSBstub::SetLibraryName(StandIn());
        RegisterUsbChannel();
        Comm.LoginRetryPause = 0;
        Comm.FailedConnectPause = 0;
    }
    void TearDown() override {
        if (Comm.LoggedIn) Comm.Disconnect();
        TKXTDAUSBstub::SetLibraryName("");
        for (const char* v : {"PBXSIM_USB_STATE", "PBXSIM_USB_LOG", "PBXSIM_USB_ATTACHED", "PBXSIM_USB_MODEL",
                              "PBXSIM_USB_PASSWORD", "PBXSIM_USB_FAULT"})
            ::unsetenv(v);
        std::remove(StatePath.c_str());
        if (HasFailure()) std::printf("stand-in log:\n%s\n", test::FileBytes(LogPath).c_str());
        std::remove(LogPath.c_str());
        ::rmdir(Dir.c_str());
    }
    std::string Dir, StatePath, LogPath;
    TKXTDAcomm Comm;
};

TEST_F(UsbLink, AMissingLibraryFailsOpenWithCode10) {
    TKXTDAUSBstub::SetLibraryName(Dir + "/libnothere.so");
    TPipeUSB link;
    EXPECT_EQ(link.Timeout, 8000);
    EXPECT_FALSE(link.Connected());
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.ErrorCode, UsbErrorNotLoaded);
    EXPECT_FALSE(link.Send("x"));
}

TEST_F(UsbLink, ConnectWithoutTheLibraryAnswers1) {
    TKXTDAUSBstub::SetLibraryName(Dir + "/libnothere.so");
    EXPECT_EQ(Comm.Connect("8052", chUsb), crLinkNotOpen);
    ASSERT_NE(Comm.Link(), nullptr);
    EXPECT_EQ(Comm.Link()->ErrorCode, UsbErrorNotLoaded);
}

TEST_F(UsbLink, NoPbxAttachedFailsOpenWithCode30WhileTheLibraryStaysLoaded) {
    ::setenv("PBXSIM_USB_ATTACHED", "0", 1);
    {
        TPipeUSB link;
        EXPECT_FALSE(link.Open());
        EXPECT_EQ(link.ErrorCode, UsbErrorNoPbx);
        EXPECT_TRUE(link.Connected());
    }
    EXPECT_EQ(Comm.Connect("8052", chUsb), crLinkNotOpen);
    ASSERT_NE(Comm.Link(), nullptr);
    EXPECT_EQ(Comm.Link()->ErrorCode, UsbErrorNoPbx);
    EXPECT_TRUE(Comm.Link()->Connected());
}

TEST_F(UsbLink, ConnectLogsInWithoutFillAndWithAckWindow1) {
    ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
    EXPECT_TRUE(Comm.LoggedIn);
    EXPECT_FALSE(Comm.PadFrames);
    EXPECT_EQ(Comm.AckWindow, 1);
    EXPECT_FALSE(Comm.IsTcp());
    EXPECT_EQ(Comm.FirmwareText, "SIM 1.0000");
    EXPECT_GE(Comm.VersionReply.size(), 48u);
    EXPECT_GE(Comm.PbxTypeReply.size(), 9u);
    Comm.Disconnect();
    EXPECT_FALSE(Comm.LoggedIn);
    EXPECT_EQ(Comm.Link(), nullptr);
}

// The PBX unplugged (the stand-in's device file removed): the link, asked
// without a frame sent, says it is gone, and a request gets no answer; the
// PBX got not one frame from the asking.
TEST_F(UsbLink, AnUnpluggedPbxIsSeenWithoutSendingAndTakesNoMoreBytes) {
    const std::string device = Dir + "/device";
    std::ofstream(device) << "attached\n";
    ::setenv("PBXSIM_USB_DEVICE", device.c_str(), 1);
    ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
    for (int ask = 0; ask < 5; ++ask) EXPECT_EQ(IdleLinkLostReason(Comm), "") << ask;
    std::remove(device.c_str());
    EXPECT_EQ(IdleLinkLostReason(Comm), "the USB link to the PBX was lost");
    EXPECT_FALSE(Comm.Link()->Send(ByteString("\x01", 1)));
    Comm.Link()->Close();
    Comm.Disconnect();
    ::unsetenv("PBXSIM_USB_DEVICE");
    // Plugged in again, it enumerates as before.
    int32_t count = 0;
    {
        TKXTDAUSBstub stub(TPipeUSB::DeviceName, TPipeUSB::PbxName);
        stub.Enumerate(count);
    }
    EXPECT_EQ(count, 1);
    // The login's frames and the logout's only: the asking sent nothing.
    const std::string log = test::FileBytes(LogPath);
    const auto at = log.rfind("usb session: frames ");
    ASSERT_NE(at, std::string::npos) << log;
    TKXTDAcomm fresh;
    fresh.LoginRetryPause = 0;
    fresh.FailedConnectPause = 0;
    ASSERT_EQ(fresh.Connect("8052", chUsb), crConnected);
    fresh.Link()->Close();
    fresh.Disconnect();
    const std::string both = test::FileBytes(LogPath);
    const auto second = both.rfind("usb session: frames ");
    ASSERT_NE(second, at) << both;
    EXPECT_EQ(std::stol(both.substr(at + 20)), std::stol(both.substr(second + 20)));
}

TEST_F(UsbLink, AWrongPasswordIsRefused) {
    ::setenv("PBXSIM_USB_PASSWORD", "1234", 1);
    EXPECT_EQ(Comm.Connect("8052", chUsb), crRefused);
    EXPECT_FALSE(Comm.LoggedIn);
}

TEST_F(UsbLink, TheModelDecidesThePasswordCoding) {
    for (int model : {0, 2, 4, 5, 6}) {
        SCOPED_TRACE(model);
        ::setenv("PBXSIM_USB_MODEL", std::to_string(model).c_str(), 1);
        Comm.PbxModel = model;
        ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
        Comm.Disconnect();
    }
}

TEST_F(UsbLink, ReadsAcknowledgeEveryFrameAndSegment) {
    ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
    const TPbxProgramme expected = TestProgramme();

    // Block read, as models 0 and 1 read: several reply frames, each acknowledged.
    ByteString data;
    ASSERT_TRUE(Comm.ReadBlock(Bytes({0x00, 0x00, 0, 0, 0, 0x10}), 2, 100, 8, data));
    EXPECT_EQ(data, expected.Find(Bytes({0, 0, 0, 0x10}))->substr(16, 800));

    // Whole-block read, as models 2 to 6 read: LZW segments, each acknowledged.
    ByteString whole;
    ASSERT_TRUE(Comm.ReadWholeBlock(Bytes({0, 0, 0, 0x20}), whole));
    EXPECT_EQ(whole, *expected.Find(Bytes({0, 0, 0, 0x20})));
    Comm.Disconnect();

    // With one frame between acknowledgements the engine waits for each one;
    // a PC acknowledging less often would have stalled the reads above.
    const std::string log = test::FileBytes(LogPath);
    EXPECT_NE(log.find("protocol errors 0"), std::string::npos) << log;
}

class UsbLinkModel : public UsbLink, public testing::WithParamInterface<int> {};

// The stand-in unconfigured but for the model: a generated programme with
// every table, read as the program reads it after a login.
TEST_P(UsbLinkModel, ReadAllReadsTheSevenTables) {
    const int model = GetParam();
    ::unsetenv("PBXSIM_USB_STATE");
    ::setenv("PBXSIM_USB_MODEL", std::to_string(model).c_str(), 1);
    Comm.PbxModel = model;
    ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
    TTableRegistry registry;
    TRAlist list(Comm, registry);
    ASSERT_NO_FATAL_FAILURE(test::ReadAllSevenTables(Comm, list));
    Comm.Disconnect();
    const std::string log = test::FileBytes(LogPath);
    EXPECT_NE(log.find("protocol errors 0"), std::string::npos) << log;
}

// Model 1 reads record by record, model 5 block by block (LZW).
INSTANTIATE_TEST_SUITE_P(Models, UsbLinkModel, testing::Values(1, 5));

TEST_F(UsbLink, WritesReachTheProgrammeAndChangeNothingElse) {
    ASSERT_EQ(Comm.Connect("8052", chUsb), crConnected);
    TPbxProgramme expected = TestProgramme();
    ByteString records(3 * 8, '\x5A');
    ASSERT_TRUE(Comm.WriteBlock(Bytes({0x00, 0x00, 0, 0, 0, 0x10}), 4, 3, 8, records, 8, true));  // three frames of one record
    expected.WriteAt(Bytes({0, 0, 0, 0x10}), 32, records);
    ByteString image = *expected.Find(Bytes({0, 0, 0, 0x20}));
    image[100] = 'X';
    ASSERT_TRUE(Comm.WriteWholeBlock(Bytes({0, 0, 0, 0x20}), image));
    expected.Set(Bytes({0, 0, 0, 0x20}), image);
    Comm.Disconnect();  // the stand-in saves its programme when the device closes
    EXPECT_TRUE(TPbxProgramme::Load(StatePath) == expected);
}

TEST_F(UsbLink, AnEmptyDeliveryStoresNothingAndStillWakesTheReader) {
    TPipeUSB link;
    ASSERT_TRUE(link.Open());
    link.DataEvent.ResetEvent();
    const TCircularPChar before = link.WritePos();
    KXTDAUSBReceiveCallback(1, nullptr, 0, 0, 0);
    EXPECT_TRUE(link.DataEvent.WaitFor(0));
    EXPECT_EQ(before.DistanceTo(link.WritePos()), 0u);

    const uint8_t bytes[] = {1, 2, 3};
    KXTDAUSBReceiveCallback(1, bytes, 3, 0, 0);
    EXPECT_TRUE(link.DataEvent.WaitFor(0));
    EXPECT_EQ(before.TextTo(link.WritePos()), Bytes({1, 2, 3}));
    link.Close();
    KXTDAUSBReceiveCallback(1, bytes, 3, 0, 0);  // detached: nothing stored
    EXPECT_EQ(before.DistanceTo(link.WritePos()), 3u);
}

TEST_F(UsbLink, ASecondLinkWhileOneExistsIsRefused) {
    TPipeUSB first;
    try {
        TPipeUSB second;
        FAIL() << "a second stub was created";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Only one KXTDAUSBstub is permitted!");
    }
    EXPECT_TRUE(first.Connected());
}

TEST_F(UsbLink, ALinkFreedWhileOpenClosesTheDevice) {
    {
        TPipeUSB link;
        ASSERT_TRUE(link.Open());
        ASSERT_TRUE(link.Send(Bytes({0x1B})));
    }
    EXPECT_EQ(TKXTDAUSBstub::LoadCount(), 0);
    TPipeUSB again;  // the device was closed, so it opens again
    EXPECT_TRUE(again.Open());
    again.Close();
}

// The library's thread delivers through the callback while this thread reads
// the ring; then Close detaches the receiver while deliveries keep coming, and
// nothing reaches the ring after it. (Also run under ThreadSanitizer, without
// a library: the receiver is attached by hand.)
TEST(UsbLinkTsan, CallbackThreadStreamsIntoTheRingAndCloseDetachesIt) {
    TKXTDAUSBstub::SetLibraryName("/nonexistent/libkxtdausb.so");
    TPipeUSB link;
    TKXTDAUSBstub::SetLibraryName("");
    link.Stub->SetOnReceive([&link](intptr_t a, const uint8_t* d, int32_t n, intptr_t b, intptr_t c) {
        link.Receive(a, d, n, b, c);
    });
    constexpr std::size_t kTotal = 100000;
    std::atomic<std::size_t> consumed{0};
    std::atomic<bool> closing{false}, stop{false};
    TCircularPChar reader = link.WritePos();
    std::thread library([&] {
        std::size_t sent = 0, deliveries = 0;
        uint8_t bytes[128];
        while (sent < kTotal) {
            // Sizes 0 to 127, an empty delivery now and then.
            const std::size_t batch = std::min<std::size_t>(deliveries % 128, kTotal - sent);
            if (sent + batch - consumed.load() >= TPipe::RingSize) {
                std::this_thread::yield();
                continue;
            }
            for (std::size_t i = 0; i < batch; ++i) bytes[i] = static_cast<uint8_t>((sent + i) % 251);
            KXTDAUSBReceiveCallback(1, bytes, static_cast<int32_t>(batch), 0, 0);
            sent += batch;
            ++deliveries;
        }
        while (!closing.load()) std::this_thread::yield();
        while (!stop.load()) KXTDAUSBReceiveCallback(1, bytes, 16, 0, 0);  // keeps coming during Close
    });
    const test::TRingStreamRead read = test::ReadRingStream(link, reader, kTotal, consumed);
    EXPECT_TRUE(read.InOrder);
    EXPECT_EQ(read.Got, kTotal);
    closing.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    link.Close();
    const TCircularPChar after = link.WritePos();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(after.DistanceTo(link.WritePos()), 0u);
    stop.store(true);
    library.join();
}

}  // namespace
}  // namespace pbx
