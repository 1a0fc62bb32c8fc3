/*
 * Compares recorded requests with the expected part sizes while keeping a running first record:
 * parts {3, 2} must start at 0 and 3.
 */
#include "support/request_checks.h"

#include <gtest/gtest.h>

namespace pbx::test {

void ExpectRecordParts(const std::vector<FakeRequest>& requests, const ByteString& address,
                       const std::vector<int>& parts, int size) {
    // Must stop here on a mismatch, since the loop indexes requests by parts.
    ASSERT_EQ(requests.size(), parts.size());
    int first = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(requests[k].Address, address);
        EXPECT_EQ(requests[k].First, first);
        EXPECT_EQ(requests[k].Count, parts[k]);
        EXPECT_EQ(requests[k].Size, size);
        first += parts[k];
    }
}

}  // namespace pbx::test
