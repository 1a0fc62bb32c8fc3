// The link abstraction: the receive ring, the data event and the time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "link/Pipe_abstract.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

// A link whose clock the test moves.
struct ClockPipe : TPipe {
    std::atomic<int64_t> Now{100000};
    int64_t TickCount() const override { return Now.load(); }
    bool Connected() override { return true; }
    bool Send(const ByteString&) override { return true; }
};

TEST(Pipe, BatchWrapsAroundTheRingEnd) {
    ClockPipe pipe;
    pipe.DataReceived(ByteString(TPipe::RingSize - 4, 'x'));
    EXPECT_EQ(pipe.WritePos().Index(), TPipe::RingSize - 4);
    TCircularPChar before = pipe.WritePos();
    pipe.DataReceived(Hex("01 02 03 04 05 06 07 08 09 0A"));
    EXPECT_EQ(pipe.WritePos().Index(), 6u);
    EXPECT_EQ(before.TextTo(pipe.WritePos()), Hex("01 02 03 04 05 06 07 08 09 0A"));
    const uint8_t* ring = pipe.StorageData();
    EXPECT_EQ(ring[TPipe::RingSize - 1], 0x04);
    EXPECT_EQ(ring[0], 0x05);
    EXPECT_EQ(ring[5], 0x0A);
}

TEST(Pipe, EmptyBatchChangesNothing) {
    ClockPipe pipe;
    pipe.Timeout = 100;
    pipe.StartTimer();
    pipe.Now += 150;
    EXPECT_TRUE(pipe.TimedOut());
    pipe.DataReceived("");
    EXPECT_TRUE(pipe.TimedOut());
    EXPECT_FALSE(pipe.DataEvent.WaitFor(0));
    EXPECT_EQ(pipe.WritePos().Index(), 0u);
}

TEST(Pipe, TimeOutBoundaryAndArrivalsMoveIt) {
    ClockPipe pipe;
    pipe.Timeout = 5000;
    const int64_t start = pipe.Now;
    pipe.StartTimer();
    pipe.Now = start + 5000;
    EXPECT_FALSE(pipe.TimedOut());
    EXPECT_EQ(pipe.RemainingMs(), 1);
    pipe.Now = start + 5001;
    EXPECT_TRUE(pipe.TimedOut());
    EXPECT_EQ(pipe.RemainingMs(), 0);

    pipe.StartTimer();  // at start + 5001
    pipe.Now = start + 5001 + 4000;
    pipe.DataReceived("a");  // the limit moves to 9000 ms after this arrival's start
    pipe.Now = start + 5001 + 9000;
    EXPECT_FALSE(pipe.TimedOut());
    pipe.Now = start + 5001 + 9001;
    EXPECT_TRUE(pipe.TimedOut());
}

TEST(Pipe, ClearLeavesTheRingToTheWriter) {
    ClockPipe pipe;
    for (std::size_t i = 0; i < TPipe::RingSize; ++i) ASSERT_EQ(pipe.StorageData()[i], 0) << i;  // a new ring is zero
    pipe.DataReceived(ByteString(5000, '\x7F'));
    // The receiving side may be storing right now: the reset touches neither
    // the bytes nor the write position; readers start from WritePos().
    pipe.Clear();
    EXPECT_EQ(pipe.WritePos().Index(), 5000u);
    EXPECT_EQ(pipe.StorageData()[4999], 0x7F);
    EXPECT_FALSE(pipe.DataEvent.WaitFor(0));
    pipe.ErrorCode = 5;
    pipe.ClearError();
    EXPECT_EQ(pipe.ErrorCode, 0);
}

TEST(Pipe, DataEventIsAutoReset) {
    ClockPipe pipe;
    pipe.DataReceived("ab");
    EXPECT_TRUE(pipe.DataEvent.WaitFor(0));
    EXPECT_FALSE(pipe.DataEvent.WaitFor(0));
    pipe.DataReceived("c");
    pipe.DataEvent.ResetEvent();
    EXPECT_FALSE(pipe.DataEvent.WaitFor(0));
}

TEST(Pipe, DataEventWakesAWaiterOnAnotherThread) {
    ClockPipe pipe;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.DataReceived("hello");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pipe.DataEvent.WaitFor(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    writer.join();
    TCircularPChar origin(const_cast<uint8_t*>(pipe.StorageData()), TPipe::RingSize);
    EXPECT_EQ(origin.TextTo(pipe.WritePos()), "hello");
}

// One writer thread streams numbered bytes into the ring while this thread
// reads them through its own position; the writer never runs more than a ring
// ahead of the reader. Every byte must arrive in order.
TEST(PipeTsan, WriterThreadStreamsWhileReaderConsumes) {
    ClockPipe pipe;
    constexpr std::size_t kTotal = 200000;
    std::atomic<std::size_t> consumed{0};
    TCircularPChar reader = pipe.WritePos();  // before the first byte can arrive
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < kTotal) {
            const std::size_t batch = std::min<std::size_t>(1 + sent % 97, kTotal - sent);
            while (sent + batch - consumed.load() >= TPipe::RingSize) std::this_thread::yield();
            ByteString bytes(batch, '\0');
            for (std::size_t i = 0; i < batch; ++i) bytes[i] = static_cast<char>((sent + i) % 251);
            pipe.DataReceived(bytes);
            sent += batch;
        }
    });
    std::size_t got = 0;
    bool inOrder = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < kTotal && std::chrono::steady_clock::now() < deadline) {
        const TCircularPChar end = pipe.WritePos();
        const ByteString bytes = reader.TextTo(end);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            inOrder = inOrder && ByteAt(bytes, i) == (got + i) % 251;
        reader = end;
        got += bytes.size();
        consumed.store(got);
        if (bytes.empty()) pipe.DataEvent.WaitFor(50);
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(got, kTotal);
}

}  // namespace
}  // namespace pbx
