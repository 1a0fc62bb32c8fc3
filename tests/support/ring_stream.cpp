/*
 * Drains a link's ring up to its current write position, checks the bytes against the k % 251
 * pattern and publishes the running count for the writer thread.
 */
#include "support/ring_stream.h"

#include <chrono>

namespace pbx::test {

TRingStreamRead ReadRingStream(TPipe& link, TCircularPChar& reader, std::size_t total,
                               std::atomic<std::size_t>& consumed,
                               const std::function<void(std::size_t got, std::size_t n)>& each) {
    TRingStreamRead r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r.Got < total && std::chrono::steady_clock::now() < deadline) {
        const TCircularPChar end = link.WritePos();
        const ByteString bytes = reader.TextTo(end);
        // After 250 bytes, the byte at i = 3 must be 253 % 251 = 2.
        for (std::size_t i = 0; i < bytes.size(); ++i) r.InOrder = r.InOrder && ByteAt(bytes, i) == (r.Got + i) % 251;
        reader = end;
        if (each && !bytes.empty()) each(r.Got, bytes.size());
        r.Got += bytes.size();
        // Stored only after the bytes were copied out and checked.
        consumed.store(r.Got);
        if (bytes.empty()) link.DataEvent.WaitFor(50);
    }
    return r;
}

}  // namespace pbx::test
