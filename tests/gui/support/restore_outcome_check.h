#pragma once
// Checks the per-table outcome a restore (or a send of the checked changes)
// showed against what the PBX holds afterwards: a table said restored holds
// the file's blocks, one said not sent or kept holds what it held, and no
// table is said restored that is not.
#include <QStringList>

#include "programme/programme_file.h"

namespace pbx::test {

void ExpectOutcomeIsWhatThePbxHolds(const QStringList& outcome, const TProgrammeFile& before,
                                    const TProgrammeFile& file, const TProgrammeFile& after, int model);

}  // namespace pbx::test
