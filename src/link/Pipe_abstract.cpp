/*
 * Holds what a link's receiving and waiting sides share: a byte ring, an event and an activity
 * time. The receiving side stores bytes, publishes the new write index and then sets the event; a
 * waiting side sleeps on the event and reads up to WritePos(). The time-out runs from the last
 * StartTimer or non-empty DataReceived call.
 */
#include "link/Pipe_abstract.h"

#include <chrono>
#include <algorithm>

namespace pbx {

void TDataEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Signalled = true;
    }
    Cond.notify_one();
}

void TDataEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(Mutex);
    Signalled = false;
}

bool TDataEvent::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(Mutex);
    if (milliseconds < 0) milliseconds = 0;
    // The predicate returns at once for an event set before the wait and ignores spurious
    // wake-ups; the flag is then consumed.
    const bool fired = Cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Signalled; });
    Signalled = false;
    return fired;
}

TPipe::TPipe() = default;

TPipe::~TPipe() = default;

void TPipe::Clear() {
    // Only the reader's side is reset: readers take their start from
    // WritePos(), which already lies behind everything stored.
    DataEvent.ResetEvent();
}

int64_t TPipe::TickCount() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TPipe::StartTimer() { ActivityTick.store(TickCount(), std::memory_order_relaxed); }

bool TPipe::TimedOut() const { return TickCount() - ActivityTick.load(std::memory_order_relaxed) > Timeout; }

int TPipe::RemainingMs() const {
    // The extra 1 matches the strict comparison in TimedOut: with Timeout 8000, 8000 ms elapsed
    // leaves 1, and 8001 leaves 0 just as TimedOut turns true.
    const int64_t left = static_cast<int64_t>(Timeout) + 1 - (TickCount() - ActivityTick.load(std::memory_order_relaxed));
    return left <= 0 ? 0 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
}

// The second test bounds waits that steady traffic would otherwise prolong by renewing
// ActivityTick.
bool TPipe::WaitOver(int64_t start) const { return TimedOut() || TickCount() - start > Timeout; }

int TPipe::RemainingMs(int64_t start) const {
    const int64_t left = static_cast<int64_t>(Timeout) + 1 - (TickCount() - start);
    const int bound = left <= 0 ? 0 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
    return std::min(bound, RemainingMs());
}

void TPipe::DataReceived(const ByteString& data) {
    if (data.empty()) return;
    ActivityTick.store(TickCount(), std::memory_order_relaxed);
    StoreReceived(data);
}

void TPipe::StoreReceived(const ByteString& data) {
    if (data.empty()) return;
    // Only this (receiving) side moves the index, so a relaxed load suffices.
    std::size_t index = WriteIndex.load(std::memory_order_relaxed);
    for (unsigned char c : data) {
        Storage[index] = c;
        if (++index == RingSize) index = 0;
    }
    // Release order, paired with the acquire in WritePos, makes the bytes visible before the
    // index.
    WriteIndex.store(index, std::memory_order_release);
    DataEvent.SetEvent();
}

TCircularPChar TPipe::WritePos() const {
    TCircularPChar p(const_cast<uint8_t*>(Storage), RingSize);
    p.SetIndex(WriteIndex.load(std::memory_order_acquire));
    return p;
}

}  // namespace pbx
