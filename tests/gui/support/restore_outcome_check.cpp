/*
 * Compares, table by table, the blocks the PBX holds after a restore with those of the file and
 * those held before, and checks the table's outcome line against the result.
 */
#include "support/restore_outcome_check.h"

#include <gtest/gtest.h>

#include "programme/programme_tables.h"

namespace pbx::test {

void ExpectOutcomeIsWhatThePbxHolds(const QStringList& outcome, const TProgrammeFile& before,
                                    const TProgrammeFile& file, const TProgrammeFile& after, int model) {
    TOfflineProgramme p(after, "after");
    for (const auto& table : ProgrammeTables(p.Registry(), model)) {
        // Both can hold at once, when the file and the earlier contents agree; one differing block
        // clears a flag for the whole table.
        bool restored = true, kept = true;
        for (const auto& block : table.Blocks) {
            restored = restored && *after.Find(block.Id) == *file.Find(block.Id);
            kept = kept && *after.Find(block.Id) == *before.Find(block.Id);
        }
        const QString line = [&] {
            for (const QString& l : outcome)
                if (l.startsWith(QString::fromStdString(table.Name + ": "))) return l;
            return QString();
        }();
        SCOPED_TRACE(table.Name + " -> " + line.toStdString());
        if (line.endsWith(": not sent") || line.endsWith("the PBX holds what it held.")) {
            EXPECT_TRUE(kept);
        }
        if (line.isEmpty()) {
            EXPECT_TRUE(kept || restored);  // not in the plan: nothing to write
        }
        // A one-way check: a restored table need not be said to be so, but the claim needs every
        // block to equal the file's.
        EXPECT_TRUE(restored || !line.endsWith(": restored"));
    }
}

}  // namespace pbx::test
