// 1 MB by whole-block transfers through pbxsim at 5 ms latency: the round
// trips the conversation needs, the protocol bound (round trips x latency)
// and the measured wall time of WriteWholeBlock and ReadWholeBlock.
//
//   build/bench/wholeblock_bench [KiB]   (default 1024)
//
// Goal: wall time at most 1.10 x the bound.
//
// Round trips by the protocol, per 16384-byte block b of n_b 120-byte
// segments of its compressed image:
//   write = request + sum ceil(n_b / 8) (every eighth segment and the block's
//           last are acknowledged) + closing
//   read  = request (answered with the first segments) + sum ceil(n_b / 8)
//           (each acknowledgement brings the next segments, the last one the end)
// The link also counts them (a send answered before the next send).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "support/bench_link.h"

using namespace pbx;

namespace {

constexpr int kLatencyMs = 5;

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

bool Report(const char* what, int counted, int expected, double wall) {
    const double bound = counted * kLatencyMs / 1000.0;
    const double ratio = wall / bound;
    std::printf("%-18s round trips %d (protocol %d), bound %.3f s, wall %.3f s = %.3f x bound (goal <= 1.10) %s\n",
                what, counted, expected, bound, wall, ratio, ratio <= 1.10 ? "MET" : "MISSED");
    return ratio <= 1.10 && counted == expected;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t kib = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1024;
    const ByteString image = RecordImage(kib * 1024);
    const ByteString blockId = Bytes({0x00, 0x00, 0x01, 0x2C});

    bench::TSimSession session({"--latency-ms", std::to_string(kLatencyMs)}, 1);
    if (!session.Open()) return 1;
    std::printf("image %zu bytes in %zu blocks, latency %d ms\n", image.size(),
                (image.size() + WholeBlockSize - 1) / WholeBlockSize, kLatencyMs);

    session.Link->Reset();
    double t0 = bench::WallSeconds();
    if (!session.Comm.WriteWholeBlock(blockId, image)) {
        std::fprintf(stderr, "WriteWholeBlock failed\n");
        return 1;
    }
    const double writeWall = bench::WallSeconds() - t0;
    const bool writeOk = Report("WriteWholeBlock", session.Link->RoundTrips(), ProtocolRoundTrips(image, true), writeWall);

    ByteString back;
    session.Link->Reset();
    t0 = bench::WallSeconds();
    if (!session.Comm.ReadWholeBlock(blockId, back)) {
        std::fprintf(stderr, "ReadWholeBlock failed\n");
        return 1;
    }
    const double readWall = bench::WallSeconds() - t0;
    const bool readOk = Report("ReadWholeBlock", session.Link->RoundTrips(), ProtocolRoundTrips(image, false), readWall);
    if (back != image) {
        std::fprintf(stderr, "the image read back differs from the one written\n");
        return 1;
    }
    return writeOk && readOk ? 0 : 2;
}
