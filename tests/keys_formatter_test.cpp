// Every formatter: the texts shown for stored values, parsing texts back,
// validation, the choices, the edit kinds, defaults and the dial string slots.
#include "flexbuttons/dial_string_slots.h"
#include <gtest/gtest.h>

#include <array>

#include "flexbuttons/pbx_data_FlexBtns_formater.h"
#include "support/keys_tables.h"

using namespace pbx;
using pbx::test::KeysTables;

namespace {

// Common ground of the formatter tests. GoogleTest builds a new fixture for each TEST_F, so a test
// may clear the numbering or use up the dial string slots without disturbing the next one. Cases
// looped over inside one test do share the same tables.
class KeysFormatter : public ::testing::Test {
protected:
    // The expected texts rest on these entries. NDSS key 5 holds 2001 and shows as "72001"; key 9
    // is there to prove that an entry not in use shows nothing, fails validation and is left out
    // of the choices. The string in slot 3 is what the One touch row with W=3 shows.
    KeysFormatter() {
        T.SetNdssKey(5, "2001");
        T.SetNdssKey(7, "2002");
        T.SetNdssKey(9, "2009", false);  // not in use
        T.Dial->SetDialString(3, "123");
    }

    // Finds the function by its name and builds its formatter on the registry of T, so what a
    // formatter stores, such as a dial string, can be read back from T. A name missing from the
    // function table throws with that name, which beats a null dereference when a case row is
    // mistyped.
    std::unique_ptr<TFBFformat> Make(const std::string& name) {
        const TFlexBtnFunction* f = FindFunctionByName(name);
        if (!f) throw std::runtime_error("no function " + name);
        return MakeFormatter(*f, T.Registry);
    }

    // Entries 0..2 are the parameters and entry 3 is the key label. The label is left alone here,
    // so a test that checks it has to set it itself.
    static TStringBoolList Params(const std::array<std::string, 3>& texts) {
        TStringBoolList p(4);
        for (int i = 0; i < 3; ++i) p.SetText(i, texts[i]);
        return p;
    }

    // As a member it is fully built before the constructor body above runs and adds its entries.
    KeysTables T;
};

// One stored record and what it must show. B, W, Ext1 and Ext2 go into the record; Texts and
// Locked are the expected result. Locked marks values that the function has no text for: they
// appear raw as "B n" and "W n".
struct ShowCase {
    const char* Function;
    int B, W;
    const char* Ext1;
    const char* Ext2;
    std::array<const char*, 3> Texts;
    bool Locked;
};

// Most numbers are stored from zero and shown from one: B=4 is "Ring tone 05", W=2 is "CO 3", and
// for Group FWD B=63 is "Group 664". Park areas and SDN ring counts are shown as stored. For SDN,
// W=0x0103 has the low byte 3 and gives "3 ring", while 0x01FE has the low byte 254, which is no
// choice, so the whole value appears as "W 510" and the key is locked.
const ShowCase ShowCases[] = {
    {"Not stored", 0, 0, "", "", {"", "", ""}, false},
    {"Loop CO", 4, 0, "", "", {"Ring tone 05", "", ""}, false},
    {"Single CO", 4, 2, "", "", {"CO 3", "Ring tone 05", ""}, false},
    {"Group CO", 0, 63, "", "", {"Group 64", "Ring tone 01", ""}, false},
    {"DSS", 0, 0, "101", "", {"101", "", ""}, false},
    {"TRS Level Change", 0, 0, "", "", {"TRS 1", "", ""}, false},
    {"Time service - Automatic/Manual", 0, 7, "", "", {"Time table 8", "", ""}, false},
    {"Time service", 2, 3, "", "", {"Day/Night/Lunch", "Time table 4", ""}, false},
    {"Time service", 3, 7, "", "", {"Day/Night", "Time table 8", ""}, false},
    {"Time service", 4, 3, "", "", {"B 4", "W 3", ""}, true},
    {"Time service", 0, 8, "", "", {"B 0", "W 8", ""}, true},
    {"Log-in/Log-out", 0, 0, "", "", {"None", "", ""}, false},
    {"Log-in/Log-out", 1, 0, "601", "", {"All", "", ""}, false},
    {"Log-in/Log-out", 2, 0, "601", "", {"Incoming group", "Group 601", ""}, false},
    {"Log-in/Log-out", 3, 0, "", "", {"B 3", "", ""}, true},
    {"Call park", 2, 12, "", "", {"Specific", "Park area 12", ""}, false},
    {"Call park", 2, 0, "", "", {"Specific", "Park area 0", ""}, false},
    {"Call park", 1, 65535, "", "", {"Automatic", "", ""}, false},
    {"Call park", 1, 5, "", "", {"B 1", "W 5", ""}, true},
    {"Call park", 2, 100, "", "", {"B 2", "W 100", ""}, true},
    {"Call park", 0, 0, "", "", {"B 0", "W 0", ""}, true},
    {"SDN", 0, 255, "", "102", {"No rings", "102", "Ring tone 01"}, false},
    {"SDN", 29, 3, "", "102", {"3 ring", "102", "Ring tone 30"}, false},
    {"SDN", 0, 6, "", "", {"6 ring", "", "Ring tone 01"}, false},
    {"SDN", 0, 0x0103, "", "", {"3 ring", "", "Ring tone 01"}, false},  // the low byte counts
    {"SDN", 0, 7, "", "", {"W 7", "", "Ring tone 01"}, true},
    {"SDN", 0, 0x01FE, "", "", {"W 510", "", "Ring tone 01"}, true},
    {"Group FWD (both)", 0, 0, "", "", {"Group 601", "", ""}, false},
    {"Group FWD (external)", 63, 0, "", "", {"Group 664", "", ""}, false},
    {"ICD Group", 2, 0, "601", "", {"Group 601", "Ring tone 03", ""}, false},
    {"Hurry-up", 0, 0, "612", "", {"Group 612", "", ""}, false},
    {"NDSS", 5, 0, "", "", {"72001", "", ""}, false},
    {"NDSS", 9, 0, "", "", {"", "", ""}, false},  // key not in use
    {"NDSS", 0, 0, "", "", {"", "", ""}, false},  // record 0 is no key
    {"One touch", 0, 3, "", "", {"123", "", ""}, false},
    {"ISDN service", 0, 4, "", "", {"", "", ""}, false},
};

// ToStrings has two results, the texts in the list and the Locked mark in the record, and both are
// checked for each row.
TEST_F(KeysFormatter, TextsShownForStoredValues) {
    for (const ShowCase& c : ShowCases) {
        SCOPED_TRACE(std::string(c.Function) + " B=" + std::to_string(c.B) + " W=" + std::to_string(c.W));
        auto f = Make(c.Function);
        TFBFbinData rec(1);
        rec.FuncCode = f->Function.Code;
        rec.ParamB = c.B;
        rec.ParamW = c.W;
        rec.Ext1 = c.Ext1;
        rec.Ext2 = c.Ext2;
        rec.BtnLabel = "Label";
        TStringBoolList params(4);
        // The list starts dirty on purpose. A formatter that skips an unused parameter would leave
        // "stale" or the false flag behind, and the grid would show the rest of an earlier
        // function.
        params.SetFlag(2, false);
        params.SetText(1, "stale");
        f->ToStrings(rec, params);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(params.GetText(i), c.Texts[i]) << "param " << i;
        EXPECT_EQ(params.GetText(3), "Label");
        EXPECT_TRUE(params.AllTrue());
        // Nothing in this test sets Locked, so a true value can come only from the ToStrings call.
        EXPECT_EQ(rec.Locked, c.Locked);
    }
}

// Texts go in; B, W, Ext1 and Ext2 are the record afterwards. A field the function does not use
// must come out with its starting value, so each row also states what must stay untouched.
struct ParseCase {
    const char* Function;
    std::array<const char*, 3> Texts;
    int B, W;  // expected
    const char* Ext1;
    const char* Ext2;
};

// Each starts from a record holding B=9, W=9, Ext1 "601", Ext2 "".
const ParseCase ParseCases[] = {
    {"Loop CO", {"Ring tone 01", "", ""}, 0, 9, "601", ""},
    {"Loop CO", {"7", "", ""}, 6, 9, "601", ""},  // a bare number passes validation and parses alike
    {"Single CO", {"CO 3", "Ring tone 05", ""}, 4, 2, "601", ""},
    {"Group CO", {"Group 64", "Ring tone 30", ""}, 29, 63, "601", ""},
    {"TRS Level Change", {"TRS 8", "", ""}, 7, 9, "601", ""},
    {"TRS Level Change", {"TRS 9", "", ""}, 8, 9, "601", ""},  // no validation: stored as parsed
    {"Time service - Automatic/Manual", {"Time table 1", "", ""}, 9, 0, "601", ""},
    {"Time service", {"Day/Night", "Time table 8", ""}, 3, 7, "601", ""},
    {"Time service", {"All", "Time table 1", ""}, 0, 0, "601", ""},
    {"Log-in/Log-out", {"Incoming group", "Group 602", ""}, 2, 9, "602", ""},
    {"Log-in/Log-out", {"All", "", ""}, 1, 9, "", ""},
    {"Log-in/Log-out", {"Sometimes", "", ""}, 9, 9, "", ""},  // no such mode: B unchanged
    {"Call park", {"Automatic", "", ""}, 1, 65535, "601", ""},
    {"Call park", {"Specific", "Park area 12", ""}, 2, 12, "601", ""},
    {"Call park", {"Specific", "Park area 0", ""}, 2, 0, "601", ""},
    {"SDN", {"No rings", "103", "Ring tone 02"}, 1, 255, "601", "103"},
    {"SDN", {"3 ring", "Ext 102", "Ring tone 30"}, 29, 3, "601", "102"},
    {"SDN", {"Immediate", "101", "Ring tone 01"}, 0, 0, "601", "101"},
    {"Group FWD (both)", {"Group 601", "", ""}, 0, 9, "601", ""},
    {"Group FWD (internal)", {"Group 664", "", ""}, 63, 9, "601", ""},
    {"ICD Group", {"Group 603", "Ring tone 02", ""}, 1, 9, "603", ""},
    {"Call log", {"Group 610", "", ""}, 9, 9, "610", ""},
    {"DSS", {"102", "", ""}, 9, 9, "102", ""},
    {"NDSS", {"72002", "", ""}, 7, 9, "601", ""},
    {"NDSS", {"79999", "", ""}, 9, 9, "601", ""},  // not found: B unchanged
    {"NDSS", {"", "", ""}, 9, 9, "601", ""},
    {"Not stored", {"x", "y", "z"}, 9, 9, "601", ""},
};

// The reverse of ToStrings: "Group 64" is stored as W=63 and "Ring tone 30" as B=29. The nonzero
// start tells a field left alone from one set to zero, as in the Time service row where both B and
// W become 0. Log-in/Log-out with "All" must drop the old "601" from Ext1, since that mode has no
// group.
TEST_F(KeysFormatter, TextsParsedBack) {
    for (const ParseCase& c : ParseCases) {
        SCOPED_TRACE(std::string(c.Function) + " " + c.Texts[0] + "|" + c.Texts[1] + "|" + c.Texts[2]);
        auto f = Make(c.Function);
        TFBFbinData rec(1);
        rec.ParamB = 9;
        rec.ParamW = 9;
        rec.Ext1 = "601";
        TStringBoolList params = Params({c.Texts[0], c.Texts[1], c.Texts[2]});
        // Params fills only entries 0..2, and the label must pass through whichever function is
        // tested, even "Not stored".
        params.SetText(3, "Desk");
        f->FromStrings(params, rec);
        EXPECT_EQ(rec.ParamB, c.B);
        EXPECT_EQ(rec.ParamW, c.W);
        EXPECT_EQ(rec.Ext1, c.Ext1);
        EXPECT_EQ(rec.Ext2, c.Ext2);
        EXPECT_EQ(rec.BtnLabel, "Desk");
    }
}

// FromStrings raises on a text it cannot turn into a value, where Validate only lowers a flag. The
// range is checked on the stored value, after the shift: "TRS 257" would be 256 and "TRS 0" would
// be -1, both outside 0..255, and "Time table 65537" would be 65536. Park areas are not shifted,
// so 70000 itself is too large.
TEST_F(KeysFormatter, ParseErrors) {
    struct {
        const char* Function;
        std::array<const char*, 3> Texts;
        const char* Message;
    } cases[] = {
        {"Time service", {"Sometimes", "Time table 1", ""}, "_IndexOfTableItem: Sometimes"},
        {"SDN", {"9 ring", "101", "Ring tone 01"}, "_IndexOfTableItem: 9 ring"},
        {"Single CO", {"CO x", "Ring tone 01", ""}, "\"x\" is an invalid integer"},
        {"Call park", {"Specific", "Park area twelve", ""}, "\"twelve\" is an invalid integer"},
        {"Group FWD (both)", {"Group", "", ""}, "\"Group\" is an invalid integer"},
        // Values the record field cannot hold.
        {"TRS Level Change", {"TRS 257", "", ""}, "\"TRS 257\" is out of range (0..255 stored)"},
        {"TRS Level Change", {"TRS 0", "", ""}, "\"TRS 0\" is out of range (0..255 stored)"},
        {"Time service - Automatic/Manual", {"Time table 65537", "", ""},
         "\"Time table 65537\" is out of range (0..65535 stored)"},
        {"Call park", {"Specific", "Park area 70000", ""}, "\"Park area 70000\" is out of range (0..65535 stored)"},
        {"Group FWD (both)", {"Group 600", "", ""}, "\"Group 600\" is out of range (0..255 stored)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Function);
        auto f = Make(c.Function);
        TFBFbinData rec(1);
        TStringBoolList params = Params({c.Texts[0], c.Texts[1], c.Texts[2]});
        try {
            f->FromStrings(params, rec);
            // Reached only when nothing was thrown. The failure is recorded and the loop goes on
            // to the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // what() returns a char pointer, so STREQ is needed to compare the characters and not
            // the addresses.
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// Texts are std::string here, not const char* as in the other tables, because two rows build
// theirs with std::string(32, '9') and std::string(33, '9'); a pointer into such a temporary would
// dangle.
struct ValidateCase {
    const char* Function;
    std::array<std::string, 3> Texts;
    std::array<bool, 3> Valid;
};

// Limits are tested from both sides: ring tone 30 and 31, CO 128 and 129, group 64 and 65, 32 and
// 33 digits. In Call park and Log-in/Log-out the second parameter is judged by the first:
// "Automatic" and "All" want it empty, "Specific" wants an area 0..99 and "Incoming group" wants a
// group. Time service and TRS Level Change take whatever text they are given.
const ValidateCase ValidateCases[] = {
    {"Loop CO", {"Ring tone 30", "", ""}, {true, true, true}},
    {"Loop CO", {"Ring tone 01", "", ""}, {true, true, true}},
    {"Loop CO", {"Ring tone 31", "", ""}, {false, true, true}},
    {"Loop CO", {"Ring tone 00", "", ""}, {false, true, true}},
    {"Loop CO", {"Ring tone", "", ""}, {false, true, true}},
    {"Single CO", {"CO 128", "Ring tone 01", ""}, {true, true, true}},
    {"Single CO", {"CO 129", "Ring tone 01", ""}, {false, true, true}},
    {"Single CO", {"CO 0", "Ring tone 31", ""}, {false, false, true}},
    {"Group CO", {"Group 64", "Ring tone 01", ""}, {true, true, true}},
    {"Group CO", {"Group 65", "Ring tone 01", ""}, {false, true, true}},
    {"DSS", {"101", "", ""}, {true, true, true}},
    {"DSS", {"Ext 104", "", ""}, {true, true, true}},
    {"DSS", {"201", "", ""}, {false, true, true}},
    {"DSS", {"1011", "", ""}, {false, true, true}},
    {"DSS", {"", "", ""}, {false, true, true}},
    {"Message waiting", {"150", "", ""}, {true, true, true}},
    {"Call park", {"Automatic", "", ""}, {true, true, true}},
    {"Call park", {"Automatic", "Park area 1", ""}, {true, false, true}},
    {"Call park", {"Specific", "Park area 99", ""}, {true, true, true}},
    {"Call park", {"Specific", "Park area 100", ""}, {true, false, true}},
    {"Call park", {"Specific", "", ""}, {true, false, true}},
    {"Call park", {"B 1", "W 5", ""}, {false, true, true}},
    {"Call park", {"", "", ""}, {false, false, true}},
    {"Log-in/Log-out", {"All", "Group 601", ""}, {true, false, true}},
    {"Log-in/Log-out", {"All", "", ""}, {true, true, true}},
    {"Log-in/Log-out", {"None", "", ""}, {true, true, true}},
    {"Log-in/Log-out", {"Incoming group", "", ""}, {true, false, true}},
    {"Log-in/Log-out", {"Incoming group", "Group 601", ""}, {true, true, true}},
    {"Log-in/Log-out", {"Incoming group", "Group 201", ""}, {true, false, true}},
    {"SDN", {"No rings", "101", "Ring tone 01"}, {true, true, true}},
    {"SDN", {"No rings", "301", "Ring tone 31"}, {true, false, false}},
    {"SDN", {"No rings", "", "Ring tone 30"}, {true, false, true}},
    {"Group FWD (both)", {"Group 601", "", ""}, {true, true, true}},
    {"Group FWD (both)", {"Group 664", "", ""}, {true, true, true}},
    {"Group FWD (both)", {"Group 665", "", ""}, {false, true, true}},
    {"Group FWD (both)", {"Group 600", "", ""}, {false, true, true}},
    {"Group FWD (both)", {"Group x", "", ""}, {false, true, true}},  // flagged, not raised
    {"Group FWD (both)", {"", "", ""}, {false, true, true}},
    {"ICD Group", {"Group 664", "Ring tone 01", ""}, {true, true, true}},
    {"ICD Group", {"Group 601", "Ring tone 31", ""}, {true, false, true}},
    {"ICD Group", {"Group 665", "Ring tone 01", ""}, {false, true, true}},
    {"ICD Group", {"Group 600", "Ring tone 01", ""}, {false, true, true}},
    {"ICD Group", {"Group 764", "Ring tone 01", ""}, {false, true, true}},  // no plan entry takes 764
    {"ICD Group", {"Group 61", "Ring tone 01", ""}, {false, true, true}},
    {"Hurry-up", {"601", "", ""}, {false, true, true}},  // no number after a space
    {"NDSS", {"72001", "", ""}, {true, true, true}},
    {"NDSS", {"72002", "", ""}, {true, true, true}},
    {"NDSS", {"72009", "", ""}, {false, true, true}},  // key 9 not in use
    {"NDSS", {"2001", "", ""}, {false, true, true}},
    {"NDSS", {"", "", ""}, {false, true, true}},
    {"One touch", {"T123", "", ""}, {true, true, true}},
    {"One touch", {"F1#", "", ""}, {true, true, true}},
    {"One touch", {"0123456789#*[]P", "", ""}, {true, true, true}},
    {"One touch", {"1T2", "", ""}, {false, true, true}},
    {"One touch", {"TF", "", ""}, {false, true, true}},
    {"One touch", {"T1T", "", ""}, {true, true, true}},  // only the first T counts
    {"One touch", {"", "", ""}, {false, true, true}},
    {"One touch", {"12A", "", ""}, {false, true, true}},
    {"One touch", {"?", "", ""}, {false, true, true}},
    {"ISDN service", {std::string(32, '9'), "", ""}, {true, true, true}},
    {"ISDN service", {std::string(33, '9'), "", ""}, {false, true, true}},  // the field holds 32
    {"Time service", {"Whatever", "Time table 99", ""}, {true, true, true}},
    {"TRS Level Change", {"TRS 9", "", ""}, {true, true, true}},
    {"Not stored", {"", "", ""}, {true, true, true}},
};

// Flags are compared one by one, so a wrong text must lower its own flag and no other: "CO 129"
// fails while the ring tone beside it stays valid.
TEST_F(KeysFormatter, Validation) {
    for (const ValidateCase& c : ValidateCases) {
        SCOPED_TRACE(std::string(c.Function) + " " + c.Texts[0] + "|" + c.Texts[1] + "|" + c.Texts[2]);
        auto f = Make(c.Function);
        TStringBoolList params = Params(c.Texts);
        f->Validate(params);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(params.GetFlag(i), c.Valid[i]) << "param " << i;
    }
}

// The choices and the validation have to agree even without a numbering plan. The first group,
// otherwise "Group 601", loses its leading digit and becomes "Group 01", and that same text must
// then pass Validate. A DSS number has nothing to be matched against and is refused.
TEST_F(KeysFormatter, ValidationWithoutValidNumbering) {
    // An unread flexible numbering: no number splits, the group prefix is empty.
    T.Flex->Blocks[0].clear();
    TStringBoolList dss = Params({"101", "", ""});
    Make("DSS")->Validate(dss);
    EXPECT_FALSE(dss.GetFlag(0));
    TStringList groups;
    Make("Group FWD (both)")->FillPickList(groups, 0);
    // Stops the test here if the count is wrong, because front() on an empty list is undefined.
    ASSERT_EQ(groups.size(), 64u);
    EXPECT_EQ(groups.front(), "Group 01");
    TStringBoolList fwd = Params({"Group 01", "", ""});
    Make("Group FWD (both)")->Validate(fwd);
    EXPECT_TRUE(fwd.GetFlag(0));
}

// Describes a pick list by its length and its two ends, which catches a list that starts or stops
// one entry off. First and Last mean nothing when Count is 0.
struct ChoiceCase {
    const char* Function;
    int Param;
    size_t Count;
    const char* First;
    const char* Last;
};

// Some rows ask for a parameter the function does not have: Loop CO answers parameter 2 with its
// ring tones and TRS Level Change answers parameter 1 with its levels. A filled list is therefore
// no sign that a parameter can be edited; ParamEditKind tells that. NDSS offers two numbers out of
// the three set up, as key 9 is not in use.
const ChoiceCase ChoiceCases[] = {
    {"Not stored", 0, 0, "", ""},
    {"DSS", 0, 0, "", ""},
    {"Loop CO", 0, 30, "Ring tone 01", "Ring tone 30"},
    {"Loop CO", 2, 30, "Ring tone 01", "Ring tone 30"},
    {"Single CO", 0, 128, "CO 1", "CO 128"},
    {"Single CO", 1, 30, "Ring tone 01", "Ring tone 30"},
    {"Group CO", 0, 64, "Group 1", "Group 64"},
    {"TRS Level Change", 0, 8, "TRS 1", "TRS 8"},
    {"TRS Level Change", 1, 8, "TRS 1", "TRS 8"},
    {"Time service - Automatic/Manual", 0, 8, "Time table 1", "Time table 8"},
    {"Time service - Automatic/Manual", 1, 0, "", ""},
    {"Time service", 0, 4, "All", "Day/Night"},
    {"Time service", 1, 8, "Time table 1", "Time table 8"},
    {"Log-in/Log-out", 0, 3, "None", "Incoming group"},
    {"Log-in/Log-out", 1, 0, "", ""},
    {"Call park", 0, 2, "Automatic", "Specific"},
    {"Call park", 1, 100, "Park area 0", "Park area 99"},
    {"SDN", 0, 8, "Immediate", "No rings"},
    {"SDN", 1, 0, "", ""},
    {"SDN", 2, 30, "Ring tone 01", "Ring tone 30"},
    {"Group FWD (both)", 0, 64, "Group 601", "Group 664"},
    {"ICD Group", 0, 64, "Group 601", "Group 664"},
    {"ICD Group", 1, 30, "Ring tone 01", "Ring tone 30"},
    {"NDSS", 0, 2, "72001", "72002"},
    {"One touch", 0, 0, "", ""},
};

// Each list is filled by a new formatter and compared by size first, then by its ends.
TEST_F(KeysFormatter, Choices) {
    for (const ChoiceCase& c : ChoiceCases) {
        SCOPED_TRACE(std::string(c.Function) + " param " + std::to_string(c.Param));
        // The entry already in the list proves that FillPickList replaces the contents. Appending
        // would make every count one too high, also for functions that offer no choices.
        TStringList list{"left over"};
        Make(c.Function)->FillPickList(list, c.Param);
        ASSERT_EQ(list.size(), c.Count);
        // An empty list has no front() or back() to look at.
        if (c.Count == 0) continue;
        EXPECT_EQ(list.front(), c.First);
        EXPECT_EQ(list.back(), c.Last);
    }
}

// Kind 0 is a parameter that is not edited, 1 goes with parameters that have no pick list, such as
// numbers and dial strings, and 2 with those that have one. The texts are passed in because the
// kind can depend on them: the second Call park parameter is 0 under "Automatic" and 2 under
// "Specific".
TEST_F(KeysFormatter, EditKinds) {
    struct {
        const char* Function;
        std::array<std::string, 3> Texts;
        std::array<int, 3> Kinds;
    } cases[] = {
        {"Not stored", {"", "", ""}, {0, 0, 0}},
        {"DSS", {"", "", ""}, {1, 0, 0}},
        {"Loop CO", {"", "", ""}, {2, 0, 0}},
        {"Single CO", {"", "", ""}, {2, 2, 0}},
        {"TRS Level Change", {"", "", ""}, {2, 0, 0}},
        {"SDN", {"", "", ""}, {2, 1, 2}},
        {"One touch", {"", "", ""}, {1, 0, 0}},
        {"ISDN service", {"", "", ""}, {1, 0, 0}},
        {"Call park", {"Automatic", "", ""}, {2, 0, 0}},
        {"Call park", {"Specific", "Park area 0", ""}, {2, 2, 0}},
        {"Log-in/Log-out", {"All", "", ""}, {2, 1, 0}},
        {"ICD Group", {"", "", ""}, {2, 2, 0}},
        {"Call log", {"", "", ""}, {2, 0, 0}},
        {"Group FWD (both)", {"", "", ""}, {2, 0, 0}},
        {"NDSS", {"", "", ""}, {2, 0, 0}},
        {"Time service", {"", "", ""}, {2, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Function);
        auto f = Make(c.Function);
        TStringBoolList params = Params(c.Texts);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f->ParamEditKind(params, i), c.Kinds[i]) << "param " << i;
    }
}

// ParamChanged is called after the new text is in the list, with the index of the edited
// parameter. It brings the dependent parameter in line with the mode: "Specific" fills in the
// first park area and "Automatic" empties it.
TEST_F(KeysFormatter, ReactionsToAnEditedMode) {
    auto park = Make("Call park");
    TStringBoolList p = Params({"Specific", "", ""});
    park->ParamChanged(p, 0);
    EXPECT_EQ(p.GetText(1), "Park area 0");
    p.SetText(0, "Automatic");
    park->ParamChanged(p, 0);
    EXPECT_EQ(p.GetText(1), "");
    // This area does not fit the mode "Automatic", so a reaction to index 1 that reset the area
    // would be noticed.
    p.SetText(1, "Park area 5");
    park->ParamChanged(p, 1);  // the area itself: no reaction
    EXPECT_EQ(p.GetText(1), "Park area 5");

    auto login = Make("Log-in/Log-out");
    TStringBoolList l = Params({"All", "Group 601", ""});
    login->Validate(l);
    EXPECT_FALSE(l.GetFlag(1));  // invalid until the group is emptied
    // The order matters: the group has to be emptied before Validate runs again, or flag 1 would
    // be false as it was above.
    login->ParamChanged(l, 0);
    login->Validate(l);
    EXPECT_EQ(l.GetText(1), "");
    EXPECT_TRUE(l.AllTrue());
}

// What a key shows and how it validates right after it was given the function. A false flag in
// Valid means that the user must still enter something, such as the number of a DSS key.
struct DefaultCase {
    const char* Function;
    std::array<const char*, 3> Texts;
    std::array<bool, 3> Valid;
};

// The record starts as a key of another function with its fields filled, so any value InitButton
// fails to reset would show up in the texts. Only the key number and the label belong to the key
// itself and survive the change.
TEST_F(KeysFormatter, DefaultsOfANewFunction) {
    const DefaultCase cases[] = {
        {"Not stored", {"", "", ""}, {true, true, true}},
        {"Conference", {"", "", ""}, {true, true, true}},
        {"Loop CO", {"Ring tone 01", "", ""}, {true, true, true}},
        {"Single CO", {"CO 1", "Ring tone 01", ""}, {true, true, true}},
        {"DSS", {"", "", ""}, {false, true, true}},
        {"Call park", {"Automatic", "", ""}, {true, true, true}},
        {"Time service", {"All", "Time table 1", ""}, {true, true, true}},
        {"Log-in/Log-out", {"None", "", ""}, {true, true, true}},
        {"SDN", {"Immediate", "", "Ring tone 01"}, {true, false, true}},
        {"ICD Group", {"Group 601", "Ring tone 01", ""}, {true, true, true}},
        {"Hurry-up", {"Group 601", "", ""}, {true, true, true}},
        {"Group FWD (both)", {"Group 601", "", ""}, {true, true, true}},
        {"NDSS", {"", "", ""}, {false, true, true}},
        {"One touch", {"?", "", ""}, {false, true, true}},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.Function);
        auto f = Make(c.Function);
        TFBFbinData rec(7);
        rec.FuncCode = 17;
        rec.ParamB = 5;
        rec.ParamW = 6;
        rec.Ext1 = "101";
        rec.Ext2 = "102";
        rec.BtnLabel = "Boss";
        f->InitButton(rec);
        EXPECT_EQ(rec.FuncCode, f->Function.Code);
        EXPECT_EQ(rec.BtnNumber, 7);
        EXPECT_EQ(rec.BtnLabel, "Boss");
        // Ext1 is not compared directly because a default may put a number there, as ICD Group
        // does for "Group 601"; it is covered by the texts below.
        EXPECT_EQ(rec.Ext2, "");
        TStringBoolList params(4);
        f->ToStrings(rec, params);
        f->Validate(params);
        // A default must be a value that the function can show as text. For Call park, B=1 needs
        // W=65535 to read "Automatic"; another W, such as the 5 in ShowCases, gives a locked key.
        EXPECT_FALSE(rec.Locked);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(params.GetText(i), c.Texts[i]) << "param " << i;
            EXPECT_EQ(params.GetFlag(i), c.Valid[i]) << "param " << i;
        }
    }
}

// Follows a slot through the life of a key. InitButton takes a free slot and marks it with "?",
// FromStrings replaces that with the typed text, CloneButton gives a copy its own slot and
// ReleaseButton empties the slot again. ParamW holds the slot number throughout.
TEST_F(KeysFormatter, DialStringSlots) {
    auto f = Make("One touch");
    TFBFbinData rec(1);
    f->InitButton(rec);
    EXPECT_EQ(rec.ParamW, 15);  // the highest free slot
    EXPECT_EQ(T.Dial->GetDialString(15), "?");

    TStringBoolList params = Params({"T555", "", ""});
    // The text goes into the dial string table, not into the record, which only refers to it by
    // ParamW.
    f->FromStrings(params, rec);
    EXPECT_EQ(T.Dial->GetDialString(15), "T555");

    TFBFbinData copy;
    // After Assign both records refer to slot 15. CloneButton has to follow, or editing or
    // releasing one key would change the string of the other.
    copy.Assign(rec);
    f->CloneButton(copy);
    EXPECT_EQ(copy.ParamW, 14);
    EXPECT_EQ(T.Dial->GetDialString(14), "T555");
    EXPECT_EQ(T.Dial->GetDialString(15), "T555");

    // Only the slot of the released record is emptied; the copy keeps its string in 14.
    f->ReleaseButton(rec, "Conference");
    EXPECT_EQ(T.Dial->GetDialString(15), "");
    EXPECT_EQ(T.Dial->GetDialString(14), "T555");

    // A source slot without a string still gives the copy a slot of its own,
    // and no placeholder text: a slot a key refers to is not free.
    T.PutKey("101", 2, fcOneTouch, 0, 15);
    // Slot 15 is empty by now, but key 2 of 101 refers to it, and 14 holds "T555", so the next
    // free slot downwards is 13.
    TFBFbinData empty = T.Key("101", 2);
    f->CloneButton(empty);
    EXPECT_EQ(empty.ParamW, 13);
    EXPECT_EQ(T.Dial->GetDialString(13), "");
    T.PutKey("102", 2, fcOneTouch, 0, 13);
    // Slot 13 holds no text either; the key just put at 102 is what takes it out of the search and
    // leaves 12.
    EXPECT_EQ(FreeDialStringSlot(T.Registry), 12);
}

// InitButton resets the record before it looks for a slot, so when the search throws the old
// function and number are already gone. A caller that wants to keep the old key has to hold its
// own copy.
TEST_F(KeysFormatter, NoFreeDialStringSlot) {
    // Any text makes a slot count as taken, so no key has to refer to these.
    for (int i = 0; i < T.Dial->SlotCount; ++i) T.Dial->SetDialString(i, "1");
    auto f = Make("ISDN service");
    TFBFbinData rec(1);
    rec.FuncCode = 17;
    rec.Ext1 = "101";
    try {
        f->InitButton(rec);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TDialStrings.GetEmptySlot -- no more free slots");
    }
    // Already cleared and given the new function.
    EXPECT_EQ(rec.FuncCode, fcISDNservice);
    // The "101" set above is gone although InitButton did not finish.
    EXPECT_EQ(rec.Ext1, "");
}

}  // namespace
