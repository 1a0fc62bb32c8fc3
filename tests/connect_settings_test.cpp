// The connection settings in the ini file, without a window: values outside
// their lists, numbers that are none, the order of the keys, other sections
// kept, the marker that tells a protected password from a plain one.
#include <fstream>

#include <gtest/gtest.h>

#include "settings/connect_data.h"
#include "settings/ini_file.h"
#include "settings/password_vault.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace pbx {
namespace {

// Reverses the text: enough to tell a protected value from the password.
class TReversingVault : public TPasswordVault {
public:
    std::string Marker() const override { return "{test}"; }
    std::string Description() const override { return "a test"; }
    std::string Protect(const std::string& plain) override { return Marker() + std::string(plain.rbegin(), plain.rend()); }
    std::optional<std::string> Reveal(const std::string& stored, std::string&) override {
        // The marker is cut off by its length without a check, so the stored value must begin with
        // it. A text shorter than the marker would make substr throw.
        const std::string body = stored.substr(Marker().size());
        return std::string(body.rbegin(), body.rend());
    }
};

// The store owns its vault through the unique_ptr, so each test gets an independent store.
TPasswordStore TestStore() {
    TPasswordStore store;
    store.Add(std::make_unique<TReversingVault>());
    return store;
}

// One ini line and what loading it must give. Field is a pointer to a member, which lets a single
// table check different integer settings through data.*Field.
struct TValueCase {
    const char* Line;
    int TConnectData::*Field;
    int Expected;
    bool Reported;
};

TEST(ConnectSettingsFile, EachKeyTakesOnlyValuesOfItsList) {
    // A refused value leaves the default in place, for example 35300 for IPport, and adds one
    // problem. Blanks around a number are accepted, but the whole text must be a number: " 2 "
    // gives 2, while "2x" and an empty value are refused. 99999999999 does not fit in 32 bits and
    // has to be refused rather than wrapped.
    const TValueCase cases[] = {
        {"ChannelId=1", &TConnectData::ChannelId, 1, false},     {"ChannelId=3", &TConnectData::ChannelId, 2, true},
        {"ChannelId=lan", &TConnectData::ChannelId, 2, true},    {"PbxModelId=6", &TConnectData::PbxModelId, 6, false},
        {"PbxModelId=99", &TConnectData::PbxModelId, 1, true},   {"PbxModelId=-1", &TConnectData::PbxModelId, 1, true},
        {"COMport=9", &TConnectData::COMport, 9, false},         {"COMport=-2", &TConnectData::COMport, 1, true},
        {"Speed=4", &TConnectData::Speed, 4, false},             {"Speed=7", &TConnectData::Speed, 3, true},
        {"Parity= 2 ", &TConnectData::Parity, 2, false},         {"Parity=2x", &TConnectData::Parity, 0, true},
        {"WordLen=0", &TConnectData::WordLen, 0, false},         {"WordLen=", &TConnectData::WordLen, 1, true},
        {"StopBits=2", &TConnectData::StopBits, 0, true},        {"IPport=65535", &TConnectData::IPport, 65535, false},
        {"IPport=70000", &TConnectData::IPport, 35300, true},    {"IPport=-5", &TConnectData::IPport, 35300, true},
        {"IPport=99999999999", &TConnectData::IPport, 35300, true},
    };
    test::TempFolder dir;
    const TPasswordStore store = TestStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Load opens it. The lower-case section name shows that its case does not matter.
        std::ofstream(dir.File("c.ini")) << "[connect]\n" << c.Line << "\n";
        // A new object for each case, so that Expected compares against the defaults and not
        // against a value left by the case before.
        TConnectData data;
        const auto problems = data.Load(dir.File("c.ini"), store);
        EXPECT_EQ(data.*c.Field, c.Expected);
        EXPECT_EQ(problems.size(), c.Reported ? 1u : 0u);
        if (c.Reported && !problems.empty()) {
            const std::string key = std::string(c.Line).substr(0, std::string(c.Line).find('='));
            // rfind with position 0 tests for a prefix: the message has to start with the key, an
            // equals sign and a quote, as in ChannelId=".
            EXPECT_EQ(problems[0].rfind(key + "=\"", 0), 0u) << problems[0];
        }
    }
}

TEST(ConnectSettingsFile, SavingWritesEveryKeyInOrderAndKeepsOtherSections) {
    test::TempFolder dir;
    const TPasswordStore store = TestStore();
    // Binary mode keeps the line ends as they are written, which the byte-for-byte comparison
    // below depends on.
    std::ofstream(dir.File("s.ini"), std::ios::binary) << "; a comment\n[Window]\nLeft=10\n[Connect]\nPassword=1234\nIPaddr=10.0.0.1\n";
    TConnectData data;
    EXPECT_TRUE(data.Load(dir.File("s.ini"), store).empty());
    // The password in the file has no marker, so it is taken as it stands and the flag records
    // that it was stored in plain form.
    EXPECT_TRUE(data.PlainPasswordRead);
    EXPECT_EQ(data.Password, "1234");
    data.Save(dir.File("s.ini"), store);
    // Saving turns 1234 into the marker followed by 4321. The comment and the [Window] section
    // come through unchanged, and the keys the file did not have are written with their defaults.
    EXPECT_EQ(test::FileBytes(dir.File("s.ini")),
              "; a comment\n[Window]\nLeft=10\n[Connect]\nPassword={test}4321\nIPaddr=10.0.0.1\nChannelId=2\n"
              "PbxModelId=1\nCOMport=1\nSpeed=3\nParity=0\nWordLen=1\nStopBits=0\nIPport=35300\nSerialDevice=\n");
    TConnectData back;
    EXPECT_TRUE(back.Load(dir.File("s.ini"), store).empty());
    EXPECT_EQ(back.Password, "1234");
    EXPECT_FALSE(back.PlainPasswordRead);
}

TEST(ConnectSettingsFile, ASerialDeviceMustBeAPath) {
    test::TempFolder dir;
    const TPasswordStore store = TestStore();
    // The device name has no leading slash, so it is reported and dropped. COMport=0 causes no
    // report of its own, which is why exactly one problem is expected.
    std::ofstream(dir.File("d.ini")) << "[Connect]\nSerialDevice=ttyUSB0\nCOMport=0\n";
    TConnectData data;
    const auto problems = data.Load(dir.File("d.ini"), store);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(data.SerialDevice, "");
    std::ofstream(dir.File("d.ini")) << "[Connect]\nSerialDevice=/dev/ttyACM1\nCOMport=0\n";
    EXPECT_TRUE(data.Load(dir.File("d.ini"), store).empty());
    // The device path counts only for the serial channel, and there it takes the place of the COM
    // port number.
    data.ChannelId = 1;
    EXPECT_EQ(ConnectionPlace(data), "/dev/ttyACM1");
}

TEST(ConnectSettingsFile, ProtectedValuesAreToldByTheirMarker) {
    // A marker is one or more lower-case letters in braces at the very start. Digits, empty
    // braces, capitals or a missing opening brace leave the text a plain password, so a password
    // like {8052} is not mistaken for a protected one.
    for (const char* plain : {"8052", "", "{8052}", "{}x", "{Ab}x", "sodium}x"}) EXPECT_FALSE(IsProtectedValue(plain)) << plain;
    for (const char* marked : {"{sodium}abc", "{secret}0f", "{dpapi}AA=="}) EXPECT_TRUE(IsProtectedValue(marked)) << marked;
    const TPasswordStore store = TestStore();
    std::string why;
    EXPECT_EQ(store.Reveal("8052", why), "8052");
    // A marker that no vault in the store knows gives no value, and the reason names the marker.
    // The protected text is not handed back as if it were the password.
    EXPECT_FALSE(store.Reveal("{dpapi}AA==", why).has_value());
    EXPECT_NE(why.find("{dpapi}"), std::string::npos);
    TPasswordStore none;
    // With no vault, Protect throws instead of returning the plain text, so a caller cannot store
    // it unprotected by mistake.
    EXPECT_THROW(none.Protect("1"), std::runtime_error);
}

TEST(ConnectSettingsFile, CommaListsDropTheQuotesOfTheirItems) {
    EXPECT_EQ(CommaItems(connect_dlg::rs232setupword), (std::vector<std::string>{"7 bits", "8 bits"}));
    EXPECT_EQ(CommaItems(connect_dlg::rs232captions)[3], "Word length");
    // Positions count from 0, so 7 is the eighth port. A position past the end gives an empty
    // text, and a text that is not in the list gives the index -1.
    EXPECT_EQ(CommaItem(connect_dlg::rs232ports, 7), "COM8");
    EXPECT_EQ(CommaItem(connect_dlg::rs232ports, 8), "");
    EXPECT_EQ(CommaIndex(connect_dlg::rs232setupstop, "2 bits"), 1);
    EXPECT_EQ(CommaIndex(connect_dlg::rs232setupstop, ""), -1);
    EXPECT_EQ(ParseInteger(" -12 "), -12);
    EXPECT_FALSE(ParseInteger("1e3").has_value());
    EXPECT_FALSE(ParseInteger("-").has_value());
}

}  // namespace
}  // namespace pbx
