// The function catalogue, the kind letters and the text routines the
// formatters share.
#include <gtest/gtest.h>

#include <set>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns_formater.h"

using namespace pbx;

namespace {

// Pins down the function catalogue and the shared text routines with fixed expected values. Most
// checks are driven by tables whose rows pair an input with its expected result, and the trace or
// streamed text tells which row failed. The catalogue tests go from an entry's position to its
// code, name and flags, then to the formatter built from it and the lookups that find it again.
// The later tests feed plain strings to the parsers, range checks and option lists. No test leaves
// state for another, so they can run in any order.
struct CatalogueCase {
    int Index;
    int Code;
    const char* Name;
    int Flags;
};

// Spot checks over the order, including the first, the last and every
// multi-kind entry.
const CatalogueCase CatalogueCases[] = {
    {0, 0, "Not stored", 0},
    {1, 5, "Loop CO", fkR},
    {2, 3, "Single CO", fkR | fkW},
    {4, 17, "DSS", fkE1},
    {5, 16, "One touch", fkW},
    {6, 2, "ICD Group", fkR | fkE1},
    {7, 128, "Message waiting", fkE1},
    {19, 50, "Call park", fkB | fkW},
    {21, 145, "Log-in/Log-out", fkB | fkE1},
    {25, 144, "Time service", fkB | fkW},
    {29, 80, "ISDN service", fkW},
    {34, 150, "Time service - Automatic/Manual", fkW},
    {42, 21, "NDSS", fkB},
    {45, 8, "SDN", fkR | fkW | fkE2},
};

TEST(KeysCatalogue, EntriesInTheirFixedOrder) {
    const auto& catalogue = FlexBtnFunctions();
    // The size check has to stop the test, because the loop indexes the catalogue directly, up to
    // 45.
    ASSERT_EQ(catalogue.size(), 46u);
    for (const CatalogueCase& c : CatalogueCases) {
        SCOPED_TRACE(c.Name);
        const TFlexBtnFunction& f = catalogue[c.Index];
        EXPECT_EQ(f.Code, c.Code);
        EXPECT_EQ(f.Name, c.Name);
        EXPECT_EQ(f.Flags, c.Flags);
        // An entry holds its kinds twice, as bits and as letters. Changing one without the other
        // fails here.
        EXPECT_EQ(f.Flags, FlagsATointeger(f.FlagsText));
    }
    // A set drops duplicates, so 46 distinct names and 46 distinct codes mean that a lookup by
    // either can match only one entry.
    std::set<std::string> names;
    std::set<int> codes;
    for (const TFlexBtnFunction& f : catalogue) {
        names.insert(f.Name);
        codes.insert(f.Code);
    }
    EXPECT_EQ(names.size(), 46u);
    EXPECT_EQ(codes.size(), 46u);
}

// Comparing typeid asks for the exact class: a formatter derived from the expected one would fail,
// which a dynamic_cast would let through. The registry stays empty, so building a formatter and
// asking its name and flags must work without tables.
TEST(KeysCatalogue, FormatterClassOfEachEntry) {
    TTableRegistry none;
    struct {
        const char* Name;
        bool (*IsClass)(const TFBFformat&);
    } cases[] = {
        {"Not stored", [](const TFBFformat& f) { return typeid(f) == typeid(TFBFformat); }},
        {"DSS", [](const TFBFformat& f) { return typeid(f) == typeid(TFBFformat); }},
        {"Loop CO", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_RingTone); }},
        {"Single CO", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_SingleCO); }},
        {"Group CO", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_GroupCO); }},
        {"One touch", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_DialString); }},
        {"ISDN service", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_DialString); }},
        {"ICD Group", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_GroupAsExt); }},
        {"Call log", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_GroupAsExt); }},
        {"Hurry-up", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_GroupAsExt); }},
        {"Group FWD (internal)", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_GroupAsInt); }},
        {"Call park", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_CallPark); }},
        {"Log-in/Log-out", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_LogInOut); }},
        {"Time service", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_TimeService); }},
        {"TRS Level Change", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_TRSlevel); }},
        {"Time service - Automatic/Manual", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_TimeSrvAutoMan); }},
        {"NDSS", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_NDSS); }},
        {"SDN", [](const TFBFformat& f) { return typeid(f) == typeid(TFBF_SDN); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFlexBtnFunction* f = FindFunctionByName(c.Name);
        ASSERT_NE(f, nullptr);
        auto formatter = MakeFormatter(*f, none);
        EXPECT_TRUE(c.IsClass(*formatter));
        // Several entries share a class, as Call log and Hurry-up do, so name and flags must come
        // from the entry and not from the class.
        EXPECT_EQ(formatter->GetName(), c.Name);
        EXPECT_EQ(formatter->GetFlags(), f->Flags);
    }
}

TEST(KeysCatalogue, LookUpByCodeAndName) {
    EXPECT_EQ(FindFunctionByCode(0x11)->Name, "DSS");
    EXPECT_EQ(FindFunctionByCode(0x80)->Name, "Message waiting");
    // The codes have gaps. A code without an entry gives null, which a caller must check before
    // using the result.
    EXPECT_EQ(FindFunctionByCode(255), nullptr);
    EXPECT_EQ(FindFunctionByCode(1), nullptr);
    EXPECT_EQ(FindFunctionByName("SDN")->Code, 8);
    EXPECT_EQ(FindFunctionByName("sdn"), nullptr);  // names compare exactly
    EXPECT_EQ(FindFunctionByName(unknownfuncmsg), nullptr);
    EXPECT_EQ(FindFunctionByName(""), nullptr);

    // The old item shows that filling replaces the list: had it been kept, there would be 47 names
    // and every position would be off by one.
    TStringList names{"left over"};
    FillFunctionNames(names);
    ASSERT_EQ(names.size(), 46u);
    EXPECT_EQ(names.front(), "Not stored");
    EXPECT_EQ(names[19], "Call park");
    EXPECT_EQ(names.back(), "SDN");
}

// Kinds are packed in the order B, W, E1, E2, R, whatever order the letters came in, so "R;W" and
// "W;R" give the same places. There are only four places: with all five flags set (31), R comes
// last and is dropped.
TEST(KeysCatalogue, KindLetters) {
    struct {
        const char* Text;
        int Flags;
        TFBFkinds Kinds;
    } cases[] = {
        {"", 0, {0, 0, 0, 0}},
        {"R", fkR, {fkR, 0, 0, 0}},
        {"R;W", fkR | fkW, {fkW, fkR, 0, 0}},
        {"W;R", fkR | fkW, {fkW, fkR, 0, 0}},
        {"R;W;E2", fkR | fkW | fkE2, {fkW, fkE2, fkR, 0}},
        {"B;E1", fkB | fkE1, {fkB, fkE1, 0, 0}},
        {"R;E1", fkR | fkE1, {fkE1, fkR, 0, 0}},
        {"RW", fkR | fkW, {fkW, fkR, 0, 0}},  // the ";" after a letter is optional
        {"B;W;E1;E2;R", 31, {fkB, fkW, fkE1, fkE2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        int flags = FlagsATointeger(c.Text);
        EXPECT_EQ(flags, c.Flags);
        EXPECT_EQ(FlagsToKinds(flags), c.Kinds);
    }
    // An unknown letter, an E without 1 or 2, an empty part between separators and a small letter
    // are all refused. The message quotes the whole text, not just the bad part.
    for (const char* bad : {"R;X", "E3", "E", "R;;W", "r"}) {
        try {
            FlagsATointeger(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("FlagsATointeger: ") + bad);
        }
    }
    // The index is the kind's place after packing: R, W and E2 become W, E2, R, so W is 0 and R is
    // 2. A kind that is not set gives -1.
    EXPECT_EQ(IndexOfKind(fkR | fkW | fkE2, fkW), 0);
    EXPECT_EQ(IndexOfKind(fkR | fkW | fkE2, fkE2), 1);
    EXPECT_EQ(IndexOfKind(fkR | fkW | fkE2, fkR), 2);
    EXPECT_EQ(IndexOfKind(fkR | fkW | fkE2, fkB), -1);
    EXPECT_EQ(IndexOfKind(fkR, 0), 3);  // unfilled places hold 0: the last one
}

TEST(KeysTextRoutines, WordsAndNumbers) {
    EXPECT_EQ(LastWord("Ring tone 05"), "05");
    EXPECT_EQ(LastWord("601"), "601");
    EXPECT_EQ(LastWord(""), "");
    EXPECT_EQ(LastWord("Group "), "");

    // Empty text gives -1 without an exception, while "Group " in the next table throws because
    // its last word is empty. Signs are read too, so a negative result can also be a real number.
    struct {
        const char* Text;
        int Number;
    } numbers[] = {{"", -1}, {"Park area 12", 12}, {"Ring tone 05", 5}, {"CO 128", 128},
                   {"7", 7},  {"Group 601", 601}, {"W -3", -3},          {"B +4", 4}};
    for (const auto& c : numbers) EXPECT_EQ(NumberAfterLastSpace(c.Text), c.Number) << c.Text;

    // The message quotes only the last word. A number too large for an int is refused like any
    // other bad word.
    struct {
        const char* Text;
        const char* Word;
    } invalid[] = {{"Automatic", "Automatic"}, {"Ring tone", "tone"}, {"Group ", ""},
                   {"CO 1x", "1x"},            {"CO 99999999999", "99999999999"}, {"B +-1", "+-1"}};
    for (const auto& c : invalid) {
        try {
            NumberAfterLastSpace(c.Text);
            ADD_FAILURE() << c.Text << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + std::string(c.Word) + "\" is an invalid integer");
        }
    }

    // Both bounds belong to the range. Text whose last word is no number gives false here, where
    // NumberAfterLastSpace throws.
    EXPECT_TRUE(IsIntInRange("Ring tone 30", 1, 30));
    EXPECT_TRUE(IsIntInRange("Ring tone 01", 1, 30));
    EXPECT_FALSE(IsIntInRange("Ring tone 31", 1, 30));
    EXPECT_FALSE(IsIntInRange("Ring tone 00", 1, 30));
    EXPECT_FALSE(IsIntInRange("Ring tone", 1, 30));
    EXPECT_FALSE(IsIntInRange("", 0, 99));
    EXPECT_TRUE(IsIntInRange("Park area 0", 0, 99));
}

// Letters count only as capitals: "T123" passes and "t1" does not. Empty text is no dial string
// either.
TEST(KeysTextRoutines, DialStringCharacters) {
    for (const char* good : {"0123456789", "#*[]", "T123", "F1#", "P", "1P2"}) EXPECT_TRUE(IsDialString(good)) << good;
    for (const char* bad : {"", "12A", "1 2", "?", "t1", "1-2"}) EXPECT_FALSE(IsDialString(bad)) << bad;
}

// List positions start at 0, and ParkModes has a blank text there, so its real choices begin at 1.
// RingDelays has 8 items, the last at position 7.
TEST(KeysTextRoutines, OptionLists) {
    EXPECT_EQ(ParkModes.Text(1), "Automatic");
    EXPECT_EQ(ParkModes.Text(2), "Specific");
    EXPECT_EQ(ParkModes.Text(0), "");
    EXPECT_EQ(LogInModes.Text(2), "Incoming group");
    EXPECT_EQ(TimeServiceModes.Text(3), "Day/Night");
    EXPECT_EQ(RingDelays.Text(7), "No rings");
    EXPECT_EQ(RingDelays.Count(), 8);

    EXPECT_EQ(_IndexOfTableItem(ParkModes, "Specific"), 2);
    EXPECT_EQ(_IndexOfTableItem(TimeServiceModes, "All"), 0);
    EXPECT_EQ(_IndexOfTableItem(RingDelays, "3 ring"), 3);
    // A text missing from the list throws and is named in the message; no index comes back to be
    // mistaken for a choice.
    try {
        _IndexOfTableItem(RingDelays, "8 ring");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "_IndexOfTableItem: 8 ring");
    }

    // The count limits how many items are taken from the front: with 2, "Incoming group" at
    // position 2 stays out. The list is cleared between calls so that each check sees one
    // routine's output.
    TStringList list;
    AddTableItems(list, LogInModes, 2);
    EXPECT_EQ(list, (TStringList{"None", "All"}));
    list.clear();
    AddNumbered(list, "TRS %d", 3);
    EXPECT_EQ(list, (TStringList{"TRS 1", "TRS 2", "TRS 3"}));
    list.clear();
    // Ring tones are numbered from 01 to 30 with two digits, the same texts the range check above
    // accepts for 1 to 30.
    TFBFformat::FillRingTones(list);
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list.front(), "Ring tone 01");
    EXPECT_EQ(list.back(), "Ring tone 30");
}

}  // namespace
