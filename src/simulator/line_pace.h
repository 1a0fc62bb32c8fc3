#pragma once
// TLinePace: how long bytes take on a serial line of a given speed. Every byte
// costs 10 bits (start bit, 8 data bits, stop bit) at N bits per second, and a
// byte cannot start before the one ahead of it has left. One pace per
// direction: the line is full duplex. No I/O here; the fronts hold back the
// bytes until the pace says they are through.
#include <chrono>
#include <cstddef>
#include <deque>
#include <utility>

#include "link/byte_string.h"

namespace pbx {

class TLinePace {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int BitsPerByte = 10;

    // 0 bits per second: no limit, bytes are through when they are ready.
    explicit TLinePace(long bitsPerSecond = 0) : Bps(bitsPerSecond) {}

    bool Limited() const { return Bps > 0; }
    long BitsPerSecond() const { return Bps; }
    // The time `bytes` bytes take on the line by themselves.
    std::chrono::nanoseconds Duration(std::size_t bytes) const;
    // Bytes ready to go at `ready` have all arrived at the returned time:
    // after the bytes queued before them and their own time on the line.
    TClock::time_point Through(TClock::time_point ready, std::size_t bytes);

private:
    long Bps;
    TClock::time_point Free{};  // when the line has sent everything queued so far
};

// The PC's bytes on their way to the PBX over a paced line: each chunk is
// handed on when its last byte is through, in the order it came.
class TPacedArrivals {
public:
    using TClock = TLinePace::TClock;

    explicit TPacedArrivals(long bitsPerSecond = 0) : Pace(bitsPerSecond) {}

    bool Limited() const { return Pace.Limited(); }
    bool Empty() const { return Chunks.empty(); }
    // Bytes read from the PC at `now`.
    void Add(TClock::time_point now, ByteString bytes);
    // When the next chunk is through (Empty() must be false).
    TClock::time_point NextDue() const { return Chunks.front().first; }
    // The next chunk through by `now`; false when none is.
    bool TakeDue(TClock::time_point now, ByteString& bytes);
    // The connection ended: what was still on the line is gone.
    void Clear() { Chunks.clear(); }

private:
    TLinePace Pace;
    std::deque<std::pair<TClock::time_point, ByteString>> Chunks;
};

}  // namespace pbx
