#pragma once
// The reading side of the tests that stream bytes into a link's ring from
// another thread while this thread consumes them.
#include <atomic>
#include <cstddef>
#include <functional>

#include "link/Pipe_abstract.h"

namespace pbx::test {

struct TRingStreamRead {
    std::size_t Got = 0;  // bytes read
    bool InOrder = true;  // byte k of the stream was k % 251 throughout
};

// Reads the link's ring from reader until total bytes came or 60 s passed;
// the writer sends byte k as k % 251. consumed follows the count, for a
// writer that stays within a ring of the reader. Each non-empty read of n
// bytes after got bytes calls each(got, n) first.
TRingStreamRead ReadRingStream(TPipe& link, TCircularPChar& reader, std::size_t total,
                               std::atomic<std::size_t>& consumed,
                               const std::function<void(std::size_t got, std::size_t n)>& each = {});

}  // namespace pbx::test
