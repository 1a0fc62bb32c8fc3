// The USB driver library wrapper: loading by name, the one-stub rule, missing
// and incomplete libraries, and the receive callback's forwarding.
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "link/KXTDA_USB.h"

namespace pbx {
namespace {

// The library name is static state of the stub class, so a name set by one test would reach the
// next without this fixture.
class UsbStub : public testing::Test {
protected:
    // Runs after the test body's locals are gone, so the name is reset with no stub alive.
    void TearDown() override { TKXTDAUSBstub::SetLibraryName(""); }
};

TEST_F(UsbStub, TheDefaultNameIsThePlatformsLibraryName) {
    TKXTDAUSBstub::SetLibraryName("");
#ifdef _WIN32
    EXPECT_EQ(TKXTDAUSBstub::LibraryName(), "KXTDAUSB.DLL");
#else
    EXPECT_EQ(TKXTDAUSBstub::LibraryName(), "libkxtdausb.so");
#endif
    TKXTDAUSBstub::SetLibraryName("/opt/vendor/libother.so");
    EXPECT_EQ(TKXTDAUSBstub::LibraryName(), "/opt/vendor/libother.so");
}

TEST_F(UsbStub, AMissingLibraryLeavesEveryCallAt55) {
    TKXTDAUSBstub::SetLibraryName("/nonexistent/libkxtdausb.so");
    {
        TKXTDAUSBstub stub("USB\\VID_04DA&PID_1680", "KX-TDA100/200_1");
        EXPECT_FALSE(stub.Loaded());
        EXPECT_NE(TKXTDAUSBstub::LoadError(), "");
        // Starts at -1, so the 0 expected below proves that Enumerate writes its output even when
        // it fails.
        int32_t count = -1;
        EXPECT_EQ(stub.Enumerate(count), UsbNoFunction);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(stub.OpenUsb(), UsbNoFunction);
        EXPECT_EQ(stub.SendBytes("abc"), UsbNoFunction);
        stub.CloseUsb();  // nothing to call: no crash
        EXPECT_EQ(stub.DeviceName, "USB\\VID_04DA&PID_1680");
        EXPECT_EQ(stub.PbxName, "KX-TDA100/200_1");
    }
    // Checked after the inner block, once the stub is destroyed: a failed load must leave the
    // count at 0.
    EXPECT_EQ(TKXTDAUSBstub::LoadCount(), 0);
}

TEST_F(UsbStub, ALibraryWithoutTheFunctionsIsUnloadedAgain) {
    // A system library: it loads, but has none of the four functions.
#ifdef _WIN32
    TKXTDAUSBstub::SetLibraryName("kernel32.dll");
#else
    TKXTDAUSBstub::SetLibraryName("libc.so.6");
#endif
    TKXTDAUSBstub stub("dev", "pbx");
    EXPECT_FALSE(stub.Loaded());
    // The stub is still alive here, so the unloading must have happened in its constructor, not in
    // its destructor.
    EXPECT_EQ(TKXTDAUSBstub::LoadCount(), 0);
    EXPECT_NE(TKXTDAUSBstub::LoadError().find("KXTDAUSB_EnumPBX"), std::string::npos) << TKXTDAUSBstub::LoadError();
    // Null pointers show that no address into the unloaded library is left to call.
    EXPECT_EQ(stub.EnumPBX, nullptr);
    EXPECT_EQ(stub.OpenDevice, nullptr);
    EXPECT_EQ(stub.SendData, nullptr);
    EXPECT_EQ(stub.CloseDevice, nullptr);
}

TEST_F(UsbStub, OnlyOneStubAtATime) {
    TKXTDAUSBstub::SetLibraryName("/nonexistent/lib.so");
    // Held by pointer so that the test can end the first stub's life with reset() before it tries
    // a third.
    auto first = std::make_unique<TKXTDAUSBstub>("a", "b");
    try {
        TKXTDAUSBstub second("a", "b");
        FAIL() << "a second stub was created";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Only one KXTDAUSBstub is permitted!");
    }
    first.reset();
    EXPECT_NO_THROW(TKXTDAUSBstub("a", "b"));  // the rule counts existing stubs only
}

// One call as the receiver saw it, with the bytes copied so they can be compared after the
// callback has returned.
struct Delivery {
    intptr_t First, Fourth, Fifth;
    std::vector<uint8_t> Bytes;
};

TEST_F(UsbStub, TheCallbackForwardsToTheReceiverWhileOneIsSet) {
    const uint8_t data[] = {0x02, 0x11, 0x00};
    KXTDAUSBReceiveCallback(1, data, 3, 4, 5);  // no stub: nothing happens

    // The callback needs an existing stub, not a loaded library, so a name that fails to load is
    // enough.
    TKXTDAUSBstub::SetLibraryName("/nonexistent/lib.so");
    TKXTDAUSBstub stub("a", "b");
    KXTDAUSBReceiveCallback(1, data, 3, 4, 5);  // no receiver: nothing happens

    std::vector<Delivery> got;
    stub.SetOnReceive([&](intptr_t first, const uint8_t* bytes, int32_t count, intptr_t fourth, intptr_t fifth) {
        got.push_back({first, fourth, fifth, std::vector<uint8_t>(bytes, bytes + count)});
    });
    KXTDAUSBReceiveCallback(11, data, 3, 44, 55);
    // A count of 0 is still delivered, as an empty byte vector.
    KXTDAUSBReceiveCallback(12, data, 0, 45, 56);
    stub.ClearOnReceive();
    KXTDAUSBReceiveCallback(13, data, 3, 46, 57);

    // Five calls were made, but just 11 and 12 fell between SetOnReceive and ClearOnReceive.
    // ASSERT stops the test before got is indexed.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].First, 11);
    EXPECT_EQ(got[0].Fourth, 44);
    EXPECT_EQ(got[0].Fifth, 55);
    EXPECT_EQ(got[0].Bytes, std::vector<uint8_t>(data, data + 3));
    EXPECT_TRUE(got[1].Bytes.empty());
}

}  // namespace
}  // namespace pbx
