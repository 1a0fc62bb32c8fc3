/*
 * Works out when bytes sent at a given speed have passed the line, and holds the PC's chunks in a
 * queue until then.
 */
#include "simulator/line_pace.h"

#include <algorithm>

namespace pbx {

std::chrono::nanoseconds TLinePace::Duration(std::size_t bytes) const {
    if (Bps <= 0) return std::chrono::nanoseconds(0);
    // 12 bytes at 9600 bits per second are 120 bits, or 12.5 ms.
    const long double seconds = static_cast<long double>(bytes) * BitsPerByte / static_cast<long double>(Bps);
    return std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9L));
}

TLinePace::TClock::time_point TLinePace::Through(TClock::time_point ready, std::size_t bytes) {
    if (!Limited()) return ready;
    // Bytes ready while the line is busy start at Free; after an idle gap they start at once, so
    // unused time is not saved up.
    const TClock::time_point start = std::max(ready, Free);
    Free = start + std::chrono::duration_cast<TClock::duration>(Duration(bytes));
    return Free;
}

void TPacedArrivals::Add(TClock::time_point now, ByteString bytes) {
    const TClock::time_point due = Pace.Through(now, bytes.size());
    Chunks.emplace_back(due, std::move(bytes));
}

bool TPacedArrivals::TakeDue(TClock::time_point now, ByteString& bytes) {
    if (Chunks.empty() || Chunks.front().first > now) return false;
    bytes = std::move(Chunks.front().second);
    Chunks.pop_front();
    return true;
}

}  // namespace pbx
