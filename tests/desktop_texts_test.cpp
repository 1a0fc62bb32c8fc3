// The texts the desktop program shows about itself and its work: the
// caption, counts, the limits of fields and what typed input lost, the
// lines after a send, and the window layout kept in the settings file.
#include <fstream>

#include <gtest/gtest.h>

#include "app/about_text.h"
#include "app/window_caption.h"
#include "editors/editor_filters.h"
#include "editors/field_limits.h"
#include "settings/connect_data.h"
#include "settings/ini_file.h"
#include "settings/window_layout.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "views/count_text.h"
#include "views/send_line.h"

namespace pbx {
namespace {

// The file is replaced as a whole and closed at the end of the statement, so it can be read back
// at once. Binary mode keeps the line ends unchanged for byte comparisons.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(WindowCaption, NamesTheProductThenThePbxAndWhereItIs) {
    TConnectData lan;
    lan.ChannelId = 0;
    lan.PbxModelId = 5;
    lan.IPaddr = "192.168.1.10";
    lan.IPport = 35300;
    TConnectData ipv6 = lan;
    // An IPv6 address contains colons itself, so the caption puts it in brackets to keep the port
    // apart: [fe80::1]:35300.
    ipv6.IPaddr = "fe80::1";
    TConnectData serial;
    serial.ChannelId = 1;
    serial.PbxModelId = 1;
    serial.COMport = 3;
    // The copy keeps COMport 3, so its case shows that a device path wins over the port number.
    TConnectData adapter = serial;
    adapter.SerialDevice = "/dev/ttyUSB0";
    TConnectData usb;
    usb.ChannelId = 2;
    usb.PbxModelId = 6;
    // A default state gives the bare product name. A connected state adds the model and the place,
    // and a state that is not connected but has a file name gives the offline form.
    struct Case {
        TCaptionState State;
        const char* Caption;
    } cases[] = {
        {{}, "pbxprog"},
        {ConnectedCaptionState(lan), "pbxprog \u2014 KX-TDE600 at 192.168.1.10:35300"},
        {ConnectedCaptionState(ipv6), "pbxprog \u2014 KX-TDE600 at [fe80::1]:35300"},
        {ConnectedCaptionState(serial), "pbxprog \u2014 KX-TDA100/200 at COM3"},
        {ConnectedCaptionState(adapter), "pbxprog \u2014 KX-TDA100/200 at /dev/ttyUSB0"},
        {ConnectedCaptionState(usb), "pbxprog \u2014 KX-NCP500/1000 on USB"},
        {{false, "", "", "site.pbx"}, "pbxprog (offline: site.pbx)"},
    };
    for (const Case& c : cases) EXPECT_EQ(MainWindowCaption(c.State), c.Caption);
}

TEST(CountText, OneIsSingularEveryOtherNumberPlural) {
    EXPECT_EQ(CountText(0, "row", "rows"), "0 rows");
    EXPECT_EQ(CountText(1, "row", "rows"), "1 row");
    EXPECT_EQ(CountText(2, "row", "rows"), "2 rows");
    // Both forms are passed in full because more than the last letter can change: "another view"
    // becomes "other views".
    EXPECT_EQ(CountText(1, "sheet of another view", "sheets of other views"), "1 sheet of another view");
}

TEST(AboutText, GivesVersionBuildDateSettingsAndEveryLibraryWithItsLicence) {
    const std::string text = AboutText("0.1", "2024-05-17", "Settings file: /x/pbxprog.ini", DesktopLibraries("6.4.2"));
    // Position 0 makes this a prefix test: product, version and build date have to form the first
    // line on their own.
    EXPECT_EQ(text.rfind("pbxprog 0.1 (built 2024-05-17)\n", 0), 0u) << text;
#ifdef _WIN32
    for (const char* part : {"Settings file: /x/pbxprog.ini", "Qt 6.4.2 (LGPL-3.0)", "libsodium (ISC)"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(text.find("libgsf"), std::string::npos) << "Windows builds use ole32, not libgsf";
#else
    for (const char* part : {"Settings file: /x/pbxprog.ini", "Qt 6.4.2 (LGPL-3.0)", "libgsf (LGPL-2.1)",
                             "libsodium (ISC)", "libsecret (LGPL-2.1)", "GLib (LGPL-2.1)"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
#endif
}

TEST(FieldLimits, StateTheLimitAndWhatInputLost) {
    const TFieldLimit name = field_limits::ExtensionName(), dial = field_limits::SpeedDialNumber();
    EXPECT_EQ(LimitText(name), "Name: up to 23 characters; any characters of the PBX's code page.");
    EXPECT_EQ(LimitText(dial), "Number: up to 32 characters; digits 0-9 and * # T P F [ ] (upper case).");
    // Dropped counts characters that are not allowed, Cut those beyond the length limit. Limit is
    // a reference, so the table must use the named locals above, which live as long as it does.
    struct Case {
        const TFieldLimit& Limit;
        std::size_t Dropped, Cut;
        const char* Note;
    } cases[] = {
        {dial, 3, 0, "3 characters not allowed in a dial number were left out."},
        {dial, 1, 0, "1 character not allowed in a dial number was left out."},
        {name, 0, 2, "2 characters beyond the 23 a name holds were cut."},
        {dial, 1, 1, "1 character not allowed in a dial number was left out. "
                     "1 character beyond the 32 a dial number holds was cut."},
        {name, 0, 0, ""},
    };
    // Each count forms its own sentence with its own singular or plural, and a count of 0 adds
    // none. With both at 0 the note is empty.
    for (const Case& c : cases) EXPECT_EQ(FilterNote(c.Limit, c.Dropped, c.Cut), c.Note);
    // What a paste stored against what it gave.
    EXPECT_EQ(StoredTextNote(dial, "12-34 ab", "1234"), "4 characters not allowed in a dial number were left out.");
    // This function works out the counts from the two texts alone. Here 25 typed and 23 stored
    // give 2 cut; in the check above, the dash, the blank, a and b are the 4 characters left out.
    EXPECT_EQ(StoredTextNote(name, std::string(25, 'a'), std::string(23, 'a')),
              "2 characters beyond the 23 a name holds were cut.");
    EXPECT_EQ(StoredTextNote(name, "Reception", "Reception"), "");
}

TEST(EditFilter, CountsWhatATypedOrPastedChangeLost) {
    // The last argument is the length limit, 6 characters, which the fourth case below exceeds.
    const TEditFilter dial = TEditFilter::Number(U"0123456789TP[]F#*", false, U'.', 6);
    // Before and After are the whole text of the field around a change, not the single key. The
    // filter therefore treats typing, pasting and deleting alike.
    struct Case {
        std::u32string Before, After, Kept;
        std::size_t Dropped, Cut;
    } cases[] = {
        {U"", U"12-34 ab", U"1234", 4, 0},     // pasted: the dash, the blank and the letters go
        {U"12", U"12a", U"12", 1, 0},          // typed: one refused key
        {U"", U"12345678", U"123456", 0, 2},   // the limit cuts the rest
        {U"", U"1\n2", U"12", 1, 0},           // a pasted line break is no character of a cell
        {U"123", U"13", U"13", 0, 0},          // a deletion always stands
    };
    for (const Case& c : cases) {
        // A new outcome for each case keeps the counts of one change from running into the next.
        TEditFilter::TOutcome outcome;
        EXPECT_EQ(dial.Apply(c.Before, c.After, nullptr, outcome), c.Kept);
        // The two counts stay separate: 12345678 consists of allowed characters only, so the two
        // beyond the limit of 6 count as cut and none as dropped.
        EXPECT_EQ(outcome.Dropped, c.Dropped);
        EXPECT_EQ(outcome.Cut, c.Cut);
    }
}

TEST(SendLine, SaysWhatWentOrWhyNot) {
    EXPECT_EQ(SentLine("Extensions", {"4 changed records"}, "14:02"),
              "Extensions: 4 changed records sent to the PBX at 14:02.");
    // Several parts are joined with "and", and the caller supplies each with its count already
    // worded.
    EXPECT_EQ(SentLine("Extensions", {"1 changed record", "3 keys"}, "09:15"),
              "Extensions: 1 changed record and 3 keys sent to the PBX at 09:15.");
    // When the failed part has the same name as the view, it is not named twice. The next case has
    // different names and so mentions the part, and its empty reason leaves out the parentheses.
    EXPECT_EQ(NotSentLine("Speed dials", "Speed dials", "no reply within 8000 ms", "14:02"),
              "Speed dials: not sent at 14:02: the PBX did not take the data (no reply within 8000 ms). "
              "Your edits are kept: send again when the PBX answers.");
    EXPECT_EQ(NotSentLine("Flex buttons", "Dial strings", "", "14:02"),
              "Flex buttons: not sent at 14:02: Dial strings: the PBX did not take the data. "
              "Your edits are kept: send again when the PBX answers.");
    EXPECT_EQ(NothingToSendLine("Flex buttons"), "Flex buttons: nothing to send: no changes since the last read or send.");
    EXPECT_EQ(UnsentText("Extensions", 3), "Extensions: 3 unsent changes");
    EXPECT_EQ(UnsentText("Extensions", 1), "Extensions: 1 unsent change");
    EXPECT_EQ(UnsentText("Extensions", 0), "Extensions: no unsent changes");
    // Offline nothing is sent: the same counts are unsaved.
    EXPECT_EQ(UnsentText("Extensions", 3, true), "Extensions: 3 unsaved changes");
    EXPECT_EQ(UnsentText("Extensions", 1, true), "Extensions: 1 unsaved change");
    EXPECT_EQ(UnsentText("Extensions", 0, true), "Extensions: no unsaved changes");
    EXPECT_EQ(ToggleCaption("Extensions", 3), "Extensions (3)");
    // A count of 0 drops the parentheses altogether instead of showing (0).
    EXPECT_EQ(ToggleCaption("Extensions", 0), "Extensions");
}

TEST(WindowLayout, KeepsItsOwnSectionAndLeavesTheConnectKeysAlone) {
    test::TempFolder dir;
    const std::string path = dir.File("pbxprog.ini");
    // This text is also the prefix expected after saving, so any change to these keys, their order
    // or their values fails the test.
    const std::string connect = "[Connect]\nPassword=8052\nChannelId=0\nPbxModelId=5\nIPaddr=10.0.0.7\nIPport=35300\n";
    WriteFile(path, connect);
    TWindowLayout layout;
    // The negative X must survive: on a desktop with several screens, a window on a screen left of
    // the main one has such a position.
    layout.Geometry = TWindowLayout::TGeometry{-1280, 20, 1000, 700};
    layout.Maximized = true;
    layout.Sizes["ExtensionVTR"] = {48, 80, 200, 40};
    // This name contains a dot itself. The keys in the file have the form Sizes.Grid, so only the
    // first dot may separate the prefix from the name, or the comparison of Sizes below would
    // fail.
    layout.Sizes["FlexBtnsFrame.Splitter1"] = {170, 470};
    {
        TIniFile ini(path);
        layout.Save(ini);
        // Save only fills the ini object; UpdateFile writes it to disk, so it has to run before
        // the bytes are read back.
        ini.UpdateFile();
    }
    const std::string written = test::FileBytes(path);
    EXPECT_EQ(written.rfind(connect, 0), 0u) << written;
    EXPECT_NE(written.find("[Window]\nGeometry=-1280,20,1000,700\nMaximized=1\n"), std::string::npos) << written;
    TWindowLayout back;
    back.Load(TIniFile(path));
    ASSERT_TRUE(back.Geometry.has_value());
    EXPECT_EQ(back.Geometry->X, -1280);
    EXPECT_EQ(back.Geometry->Width, 1000);
    EXPECT_TRUE(back.Maximized);
    EXPECT_EQ(back.Sizes, layout.Sizes);

    // A file of the older program (no section of ours), and damaged values: the first start's window.
    struct Case {
        // Section is added after the connect keys; the other two fields say what must be left
        // after loading. Three numbers are no geometry, and 100 by 100 is refused as well. One bad
        // entry, such as x or 99999, discards its whole list of sizes. In the last case the key
        // without a name is ignored, which leaves only Grid.
        const char* Section;
        bool Geometry;
        size_t Sizes;
    } cases[] = {
        {"", false, 0},
        {"[Window]\nGeometry=10,20,30\nSizes.Grid=1,x,3\n", false, 0},
        {"[Window]\nGeometry=10,20,100,100\nSizes.Grid=40,99999\n", false, 0},
        {"[Window]\nGeometry=10,20,800,600\nSizes.Grid=40,70\nSizes.=1\n", true, 1},
    };
    for (const Case& c : cases) {
        WriteFile(path, connect + c.Section);
        // Loading into a new object shows that refused values leave the defaults, with no geometry
        // and no sizes from the case before.
        TWindowLayout loaded;
        loaded.Load(TIniFile(path));
        EXPECT_EQ(loaded.Geometry.has_value(), c.Geometry) << c.Section;
        EXPECT_EQ(loaded.Sizes.size(), c.Sizes) << c.Section;
    }
}

}  // namespace
}  // namespace pbx
