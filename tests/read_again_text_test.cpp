// What the status bar says after PBX > Read again, from the tables' read
// states: every table read, or which were read, which failed or was stopped
// (with the reason) and how many the read did not reach.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "app/read_again_text.h"
#include "protocol/CommKXTDA.h"
#include "tables/table_registry.h"

namespace pbx {
namespace {

// One state per table, in read order: 'r' read, 'f' failed, 'c' cancelled, '-' not read.
struct TextCase {
    const char* Name;
    std::string States;
    std::string Text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }

class ReadAgainTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadAgainTexts, SaysWhatWasReadAndWhatFailed) {
    TKXTDAcomm comm;
    TTableRegistry registry;
    TRAlist list(comm, registry);
    ASSERT_EQ(list.Entries().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        TTableReadState& state = list.Entries()[i]->ReadState;
        switch (GetParam().States[i]) {
            case 'r': state.State = TReadState::Read; break;
            case 'f': state = {TReadState::Failed, "no reply within 8000 ms", false, true}; break;
            case 'c': state = {TReadState::Failed, "cancelled by the user", true, false}; break;
            default: state = {TReadState::NotRead, "the read stopped at Flex numbering", false, false}; break;
        }
    }
    EXPECT_EQ(ReadAgainText(list), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    States, ReadAgainTexts,
    ::testing::Values(
        TextCase{"all_read", "rrrrrrr", "Every table was read again from the PBX."},
        TextCase{"first_failed", "f------",
                 "Read again: no table was read; Flex numbering failed (no reply within 8000 ms); "
                 "6 tables were not read."},
        TextCase{"third_stopped", "rrc----",
                 "Read again: Flex numbering and Extensions were read; Speed dials was stopped by the user; "
                 "4 tables were not read."},
        TextCase{"last_failed", "rrrrrrf",
                 "Read again: Flex numbering, Extensions, Speed dials, ICD groups, Dial strings and NDSS key table "
                 "were read; Flex buttons failed (no reply within 8000 ms)."},
        TextCase{"one_read_one_left", "rrrrrf-",
                 "Read again: Flex numbering, Extensions, Speed dials, ICD groups and Dial strings were read; "
                 "NDSS key table failed (no reply within 8000 ms); 1 table was not read."},
        TextCase{"first_read_only", "rf-----",
                 "Read again: Flex numbering was read; Extensions failed (no reply within 8000 ms); "
                 "5 tables were not read."}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
