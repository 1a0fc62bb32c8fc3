// Texts in PBX records: the counted fields the tables write (the length byte
// says what is stored, never more than the field holds), and the code page
// conversion, which every byte survives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/keys_tables.h"
#include "tables/ansi_codepage.h"
#include "tables/codepage_check.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/frame_MainExtList.h"

namespace pbx {
namespace {

using test::KeysTables;

class CodePage : public ::testing::Test {
protected:
    void TearDown() override { SetAnsiCodePage("CP1252"); }
};

// A counted field as the tables store it: the record bytes, from the length byte.
struct FieldCase {
    const char* Name;
    int Width;
    // Stores text, returns the block and the field's 0-based offset in it.
    std::function<std::pair<ByteString, std::size_t>(KeysTables&, TSpeedDials&, const std::string&)> Store;
};

TEST(CountedFields, TheLengthByteSaysWhatIsStored) {
    const FieldCase fields[] = {
        {"extension name", 24,
         [](KeysTables& t, TSpeedDials&, const std::string& s) {
             EXPECT_EQ(t.Ext->SetExtName(1, s), erDone);
             return std::make_pair(t.Ext->Blocks[0], std::size_t{80 + 4});
         }},
        {"speed dial name", 24,
         [](KeysTables&, TSpeedDials& d, const std::string& s) {
             std::string number, name;
             d.GetSpeedDial(7, number, name);
             d.SetSpeedDial(7, number, s);
             return std::make_pair(d.Blocks[0], std::size_t{7 * 68});
         }},
        {"speed dial number", 33,
         [](KeysTables&, TSpeedDials& d, const std::string& s) {
             std::string number, name;
             d.GetSpeedDial(7, number, name);
             d.SetSpeedDial(7, s, name);
             return std::make_pair(d.Blocks[0], std::size_t{7 * 68 + 24});
         }},
        {"dial string", 33,
         [](KeysTables& t, TSpeedDials&, const std::string& s) {
             t.Dial->SetDialString(3, s);
             return std::make_pair(t.Dial->Blocks[0], std::size_t{3 * 36});
         }},
        {"key label", 16,
         [](KeysTables& t, TSpeedDials&, const std::string& s) {
             TFBFbinData rec(5);
             t.Keys->GetButton("102", 5, rec);
             rec.BtnLabel = s;
             t.Keys->SetButton("102", 5, rec);
             return std::make_pair(t.Keys->Blocks[2], std::size_t{768 + 4 * 16});
         }},
    };
    for (const FieldCase& field : fields) {
        for (int extra : {-2, -1, 0, 10}) {
            const int length = field.Width + extra;
            SCOPED_TRACE(std::string(field.Name) + ", " + std::to_string(length) + " bytes");
            KeysTables t(4, {"101", "102"});
            TSpeedDials dials(t.Comm);
            dials.Blocks[0] = ByteString(1000 * 68, '\x5A');
            // "é" is one byte in CP1252; the field's neighbours are known bytes.
            const std::string text(static_cast<std::size_t>(length), '\xE9');
            auto [before, at] = field.Store(t, dials, "x");
            auto [block, offset] = field.Store(t, dials, text);
            ASSERT_EQ(at, offset);
            const std::size_t w = static_cast<std::size_t>(field.Width);
            const std::size_t stored = std::min<std::size_t>(static_cast<std::size_t>(length), w - 1);
            EXPECT_EQ(ByteAt(block, offset), stored);
            EXPECT_EQ(block.substr(offset + 1, stored), text.substr(0, stored));
            EXPECT_EQ(block.substr(offset + 1 + stored, w - 1 - stored), ByteString(w - 1 - stored, '\xFF'));
            // Nothing outside the field changed.
            EXPECT_EQ(block.substr(0, offset), before.substr(0, offset));
            EXPECT_EQ(block.substr(offset + w), before.substr(offset + w));
        }
    }
}

TEST(CountedFields, AnImportedNameCountsCodePageBytes) {
    KeysTables t(4, {"101", "102"});
    TMainExtDSlist rows;
    rows.LoadFromTable(*t.Ext, *t.Flex);
    std::string name;
    for (int i = 0; i < 30; ++i) name += "\xC3\xA9";  // 30 times "é" in UTF-8
    rows.Row(0)[TMainExtDSlist::colName] = name;
    rows.SaveToTable(*t.Ext, *t.Flex);
    EXPECT_EQ(ByteAt(t.Ext->Blocks[0], 4), 23);
    EXPECT_EQ(t.Ext->Blocks[0].substr(5, 23), std::string(23, '\xE9'));
}

TEST(CountedFields, AFieldThatReadsAsTheTextIsNotRewritten) {
    KeysTables t(4, {"101", "102"});
    // Blanks at the ends, a length beyond the cap: the read trims and cuts.
    const ByteString odd = Bytes({30}) + " Anna \x01" + ByteString(16, 'z') + "";
    t.Ext->Blocks[0].replace(84, 24, odd.substr(0, 24));
    std::string name;
    t.Ext->GetExtName(1, name);
    const ByteString before = t.Ext->Blocks[0];
    t.Ext->SetExtName(1, name);
    EXPECT_EQ(t.Ext->Blocks[0], before);
    t.Dial->Blocks[0].replace(36, 33, Bytes({3}) + " 1#" + ByteString(29, '\xFF'));
    const ByteString strings = t.Dial->Blocks[0];
    t.Dial->SetDialString(1, t.Dial->GetDialString(1));
    EXPECT_EQ(t.Dial->Blocks[0], strings);
}

TEST_F(CodePage, EveryByteSurvivesTheTripToUtf8AndBack) {
    for (const char* page : {"CP1252", "CP1251", "CP1250"}) {
        SCOPED_TRACE(page);
        SetAnsiCodePage(page);
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::string utf8 = AnsiToUtf8("a" + byte + "z");
            std::string back, bad;
            ASSERT_TRUE(TryUtf8ToAnsi(utf8, back, &bad)) << "byte " << b << ": " << bad;
            EXPECT_EQ(back, "a" + byte + "z") << "byte " << b;
            EXPECT_EQ(Utf8ToAnsi(utf8), "a" + byte + "z") << "byte " << b;
        }
    }
}

TEST_F(CodePage, UndefinedBytesAreTheirControlCharacters) {
    SetAnsiCodePage("CP1252");
    EXPECT_EQ(AnsiToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(AnsiToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");  // euro sign, e acute
    std::string ansi;
    ASSERT_TRUE(TryUtf8ToAnsi("\xC2\x81x\xC2\x8F", ansi));
    EXPECT_EQ(ansi, "\x81x\x8F");
}

TEST_F(CodePage, CharactersTheCodePageCannotHoldAreRefused) {
    struct Case {
        const char* Page;
        const char* Text;
        const char* Bad;
    } cases[] = {
        {"CP1252", "\xC5\x81ukasz", "\xC5\x81"},          // Ł
        {"CP1252", "ab\xE6\x97\xA5", "\xE6\x97\xA5"},     // 日
        {"CP1252", "\xF0\x9F\x93\x9E", "\xF0\x9F\x93\x9E"},  // an emoji
        {"CP1251", "Caf\xC3\xA9", "\xC3\xA9"},            // é has no place in Cyrillic
        {"CP1252", "a\xFF", "invalid UTF-8"},
        {"CP1252", "a\xC3", "invalid UTF-8"},
        {"CP1252", "\xED\xA0\x80", "invalid UTF-8"},      // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Page) + " " + c.Text);
        SetAnsiCodePage(c.Page);
        std::string ansi = "junk", bad;
        EXPECT_FALSE(TryUtf8ToAnsi(c.Text, ansi, &bad));
        EXPECT_EQ(bad, c.Bad);
        EXPECT_EQ(ansi, "");
    }
    SetAnsiCodePage("CP1252");
    EXPECT_EQ(CodePageRefusal("\xC5\x81"), "the code page CP1252 has no character '\xC5\x81'");
    EXPECT_EQ(Utf8ToAnsi("\xC5\x81x"), "?x");
    SetAnsiCodePage("CP1251");
    std::string ansi;
    ASSERT_TRUE(TryUtf8ToAnsi("\xD0\x96", ansi));  // Ж
    EXPECT_EQ(ansi, "\xC6");
}

TEST_F(CodePage, ATextIsCheckedAgainstAnyCodePageNamingItsFirstMissingCharacter) {
    // The check every name, label and number input uses: in the code page in
    // use, or in one named (a label for a PBX of another code page).
    SetAnsiCodePage("CP1252");
    struct Case {
        const char* Text;
        const char* Page;  // nullptr: the one in use
        std::string Problem;
    } cases[] = {
        {"Zo\xC3\xAB", nullptr, ""},
        {"\xC5\x81ukasz", nullptr, "the code page CP1252 has no character '\xC5\x81'"},
        {"\xC5\x81ukasz", "CP1250", ""},
        {"Pe\xC3\xB1" "a \xC5\x81", "CP1250", "the code page CP1250 has no character '\xC3\xB1'"},  // ñ before Ł
        {"Taxi \xE2\x82\xAC", "CP1252", ""},
        {"\xD0\x96", "CP1251", ""},
        {"a\xFF", nullptr, "the text is not valid UTF-8"},
        {"x", "NO-SUCH-PAGE", "unknown code page 'NO-SUCH-PAGE'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Page ? CodePageTextProblem(c.Text, c.Page) : CodePageTextProblem(c.Text), c.Problem);
    }
    EXPECT_EQ(AnsiCodePage(), "CP1252");  // checking against another page changes nothing
}

}  // namespace
}  // namespace pbx
