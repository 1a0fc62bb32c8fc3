// The view's line after "Send to PBX" for each way a send can end: a write
// whose outcome is unknown or partial is never called "not sent".
#include <gtest/gtest.h>

#include "views/send_line.h"

namespace pbx {
namespace {

// Pins the exact wording of two text builders, SendEndLine through a table of send endings that
// share one trouble, one advice and one time, and RefusedAtSendText through lists of none, one and
// two refused records.
TEST(ViewsSendLine, EachEndOfASendHasItsOwnWords) {
    const std::string trouble = "the PBX did not acknowledge the write (no reply within 8000 ms)";
    // Expected only in the Unknown lines; the Partly and NotSent lines advise sending again
    // instead.
    const std::string check = "connect again and look at the table before you rely on it";
    struct Case {
        TSendEnd End;
        const char* Table;
        std::string Line;
    } cases[] = {
        {TSendEnd::Unknown, "Speed dials",
         "Speed dials: outcome unknown at 14:02: " + trouble + "; " + check + ". Your edits are kept."},
        {TSendEnd::Unknown, "Flex buttons",
         "Extensions: outcome unknown at 14:02: Flex buttons: " + trouble + "; " + check + ". Your edits are kept."},
        {TSendEnd::Partly, "Speed dials",
         "Speed dials: partly stored at 14:02: " + trouble + ". Your edits are kept: send again when the PBX answers."},
        {TSendEnd::NotSent, "Speed dials",
         "Speed dials: not sent at 14:02: the PBX did not take the data (" + trouble +
             "). Your edits are kept: send again when the PBX answers."},
    };
    for (const Case& c : cases) {
        // Flex buttons appears under the Extensions view, so its line must also name the table,
        // after the time; where both names match, the table is not repeated. Wrapping in
        // std::string compares text, not pointers.
        const std::string view = std::string(c.Table) == "Flex buttons" ? "Extensions" : c.Table;
        const std::string line = SendEndLine(c.End, view, c.Table, trouble, check, "14:02");
        EXPECT_EQ(line, c.Line);
        // Still catches the wrong claim if an expected text above is later edited to contain it.
        if (c.End != TSendEnd::NotSent) {
            EXPECT_EQ(line.find("not sent"), std::string::npos) << line;
        }
    }
}

TEST(ViewsSendLine, RecordsRefusedAtASendAreCountedAndNamed) {
    // No refusals must give empty text, not a count of 0.
    EXPECT_EQ(RefusedAtSendText({}), "");
    EXPECT_EQ(RefusedAtSendText({"Speed dial 47: the name 'x' was refused (why)"}),
              "1 record refused, kept as an unsent edit: Speed dial 47: the name 'x' was refused (why)");
    // Two entries switch the wording to plural and are joined by "; " in list order.
    EXPECT_EQ(RefusedAtSendText({"Speed dial 4: a", "Speed dial 5: b"}),
              "2 records refused, kept as unsent edits: Speed dial 4: a; Speed dial 5: b");
}

}  // namespace
}  // namespace pbx
