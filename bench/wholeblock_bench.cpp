// 1 MB by whole-block transfers through pbxsim at 5 ms latency: the round
// trips the conversation needs, the protocol bound (round trips x latency)
// and the measured wall time of WriteWholeBlock and ReadWholeBlock.
//
//   build/bench/wholeblock_bench [KiB] [latency ms] [runs]   (default 1024 5 3)
//
// Goal: wall time at most 1.10 x the bound. The best of the runs counts (the
// machine is shared: a busy neighbour delays the wake-ups of a run). Each
// run prints the spread of its round trips: a median near the latency with a
// tail of a few ms means wake-ups delayed by other load (the 200 ms wait step,
// Nagle's 40 ms or a sleep in a wait would show as steps of that size). Run
// with latency 0 for the transfer's own cost per round trip; the figure
// "per round trip beyond the latency" is what each adds to the latency.
//
// Round trips by the protocol, per 16384-byte block b of n_b 120-byte
// segments of its compressed image:
//   write = request + sum ceil(n_b / 8) (every eighth segment and the block's
//           last are acknowledged) + closing
//   read  = request (answered with the first segments) + sum ceil(n_b / 8)
//           (each acknowledgement brings the next segments, the last one the end)
// The link also counts them (a send answered before the next send).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "support/bench_link.h"

using namespace pbx;

namespace {

int LatencyMs = 5;

// Record-like data: 64-byte records with a name, a number, flags and 0xFF
// filler, as the PBX's tables look; compresses well within 16384 per block.
ByteString RecordImage(std::size_t size) {
    ByteString image;
    for (unsigned r = 0; image.size() < size; ++r) {
        char record[64];
        std::snprintf(record, sizeof record, "Ext %04u Name %-12s", 100 + r % 9000, r % 7 == 0 ? "Reception" : "Office");
        ByteString rec(record, 32);
        rec += Bytes({static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), 0x01, static_cast<uint8_t>(r % 3)});
        rec.append(64 - rec.size(), '\xFF');
        image += rec;
    }
    image.resize(size);
    return image;
}

int ProtocolRoundTrips(const ByteString& image, bool write) {
    int trips = write ? 2 : 1;
    for (std::size_t at = 0; at < image.size(); at += WholeBlockSize) {
        const std::size_t packed = CompressWholeBlock(image.substr(at, WholeBlockSize)).size();
        const std::size_t segments = packed == 0 ? 1 : (packed + WholeBlockSegmentSize - 1) / WholeBlockSegmentSize;
        trips += static_cast<int>((segments + 7) / 8);
    }
    return trips;
}

bool Report(const char* what, int counted, int expected, double best, double worst) {
    const double bound = counted * LatencyMs / 1000.0;
    const double ratio = bound > 0 ? best / bound : 0;
    std::printf("%-16s round trips %d (protocol %d), bound %.3f s, wall best %.3f s (worst %.3f s) = %.3f x bound "
                "(goal <= 1.10) %s; %.3f ms per round trip beyond the latency\n",
                what, counted, expected, bound, best, worst, ratio, bound <= 0 ? "(no bound)" : ratio <= 1.10 ? "MET" : "MISSED",
                counted > 0 ? (best - bound) * 1000.0 / counted : 0.0);
    return ratio <= 1.10 && counted == expected;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t kib = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1024;
    LatencyMs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const ByteString image = RecordImage(kib * 1024);
    const ByteString blockId = Bytes({0x00, 0x00, 0x01, 0x2C});

    bench::TSimSession session({"--latency-ms", std::to_string(LatencyMs)}, 1);
    if (!session.Open()) return 1;
    std::printf("image %zu bytes in %zu blocks, latency %d ms, best of %d runs\n", image.size(),
                (image.size() + WholeBlockSize - 1) / WholeBlockSize, LatencyMs, runs);

    double writeBest = 1e9, writeWorst = 0, readBest = 1e9, readWorst = 0;
    int writeTrips = 0, readTrips = 0;
    for (int run = 0; run < runs; ++run) {
        session.Link->Reset();
        double t0 = bench::WallSeconds(), cpu0 = bench::ProcessCpuSeconds();
        if (!session.Comm.WriteWholeBlock(blockId, image)) {
            std::fprintf(stderr, "WriteWholeBlock failed\n");
            return 1;
        }
        double wall = bench::WallSeconds() - t0;
        writeBest = std::min(writeBest, wall);
        writeWorst = std::max(writeWorst, wall);
        writeTrips = session.Link->RoundTrips();
        std::printf("  run %d write: %.3f s (client CPU %.3f s), round trips %s\n", run + 1, wall,
                    bench::ProcessCpuSeconds() - cpu0, session.Link->Spread().c_str());

        ByteString back;
        session.Link->Reset();
        t0 = bench::WallSeconds();
        cpu0 = bench::ProcessCpuSeconds();
        if (!session.Comm.ReadWholeBlock(blockId, back)) {
            std::fprintf(stderr, "ReadWholeBlock failed\n");
            return 1;
        }
        wall = bench::WallSeconds() - t0;
        readBest = std::min(readBest, wall);
        readWorst = std::max(readWorst, wall);
        readTrips = session.Link->RoundTrips();
        std::printf("  run %d read:  %.3f s (client CPU %.3f s), round trips %s\n", run + 1, wall,
                    bench::ProcessCpuSeconds() - cpu0, session.Link->Spread().c_str());
        if (back != image) {
            std::fprintf(stderr, "the image read back differs from the one written\n");
            return 1;
        }
    }
    const bool writeOk = Report("WriteWholeBlock", writeTrips, ProtocolRoundTrips(image, true), writeBest, writeWorst);
    const bool readOk = Report("ReadWholeBlock", readTrips, ProtocolRoundTrips(image, false), readBest, readWorst);
    return writeOk && readOk ? 0 : 2;
}
