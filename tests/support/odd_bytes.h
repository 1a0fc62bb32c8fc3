#pragma once
// A programme whose texts hold every byte value, for the tests that carry
// texts through workbooks and back.
#include "simulator/PbxProgramme.h"

namespace pbx::test {

// The generated programme with every byte value inside names, speed dial
// names and numbers, labels and the dial strings of keys, and texts with
// blanks at their ends (which a read trims).
void PutOddBytes(TPbxProgramme& p);

}  // namespace pbx::test
