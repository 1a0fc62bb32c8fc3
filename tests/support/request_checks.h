#pragma once
// Checks over the requests the in-memory PBX recorded. Kept apart from the
// fake itself, which the fuzz targets use without the test framework.
#include <vector>

#include "support/fake_comm.h"

namespace pbx::test {

// Fails the test unless the requests are exactly the record-addressed parts
// of one block: at address, the first part from record 0, each part going on
// where the one before ended, parts[k] records of size bytes each. Call it
// with ASSERT_NO_FATAL_FAILURE.
void ExpectRecordParts(const std::vector<FakeRequest>& requests, const ByteString& address,
                       const std::vector<int>& parts, int size);

}  // namespace pbx::test
