#pragma once
// Milliseconds since a moment, for tests that bound how long something took.
#include <chrono>
#include <cstdint>

namespace pbx::test {

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace pbx::test
