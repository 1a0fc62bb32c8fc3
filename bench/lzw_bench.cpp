// LZW codec throughput against the compress program (ncompress) on the same data.
// Ours runs the way the whole-block transfers use it: one call per 16384-byte
// block, output capacity 16384. compress/uncompress run as programs over the
// whole data as one stream (-b15); the data is large enough that their start-up
// does not count. Best of several runs each, wall time and CPU time (the CPU
// figures are steadier on a busy machine).
//
//   build/bench/lzw_bench [MiB]      (default 16)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "protocol/LZW_unix_compress.h"

namespace {

constexpr std::size_t kBlock = 16384;
constexpr int kRuns = 7;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// PBX-like table images: fixed-size records with counted names and digit
// strings filled with 0xFF, small flag fields, whole runs of unused records
// (all 0xFF), and here and there a stretch of random bytes.
std::vector<uint8_t> MakeData(std::size_t size) {
    static const char* const kFirst[] = {"Reception", "Sales", "Support", "Office", "Store", "Lab", "Kitchen",
                                         "Room", "Manager", "Fax", "Door", "Lobby", "Warehouse", "Accounts"};
    static const char* const kLast[] = {"Smith", "Mueller", "Novak", "Garcia", "Rossi", "Kowalski", "Jensen",
                                        "Tanaka", "Dubois", "Silva", "Ivanov", "Brown", "Meier", "Costa"};
    std::mt19937 rng(20240611);
    std::vector<uint8_t> d;
    d.reserve(size + kBlock);
    auto text = [&](std::size_t width) {
        std::string s = std::string(kFirst[rng() % 14]) + " " + kLast[rng() % 14];
        if (rng() % 2) s += " " + std::to_string(100 + rng() % 900);
        s.resize(std::min(s.size(), width - 1));
        d.push_back(uint8_t(s.size()));
        d.insert(d.end(), s.begin(), s.end());
        d.insert(d.end(), width - 1 - s.size(), 0xFF);
    };
    auto digits = [&](std::size_t width) {
        std::size_t n = 3 + rng() % 12;
        for (std::size_t i = 0; i < width; ++i) d.push_back(i < n ? uint8_t('0' + rng() % 10) : 0xFF);
    };
    uint32_t record = 0;
    while (d.size() < size) {
        const std::size_t blockEnd = d.size() + kBlock;
        const unsigned kind = rng() % 16;
        while (d.size() < blockEnd) {
            if (kind == 0) {
                // A stretch of random bytes, then unused records.
                std::size_t n = 2048 + rng() % 6144;
                for (std::size_t i = 0; i < n; ++i) d.push_back(uint8_t(rng()));
                d.insert(d.end(), blockEnd - std::min(blockEnd, d.size()), 0xFF);
            } else if (kind < 4) {
                d.insert(d.end(), 68, 0xFF);  // unused speed-dial records
            } else if (kind < 9) {
                // Speed dial: name and digits.
                text(20);
                digits(32);
                d.insert(d.end(), 16, 0xFF);
            } else {
                // Extension parameters: number, name, number reference, flags.
                d.push_back(uint8_t(record >> 8));
                d.push_back(uint8_t(record));
                ++record;
                text(24);
                d.push_back(0x01);
                d.push_back(uint8_t(0x10 + rng() % 4));
                d.push_back(uint8_t(record >> 8));
                d.push_back(uint8_t(record));
                for (int i = 0; i < 12; ++i) d.push_back(uint8_t(rng() % 3 == 0 ? rng() % 8 : 0));
                d.insert(d.end(), 22, rng() % 4 == 0 ? 0x00 : 0xFF);
            }
        }
        d.resize(blockEnd);
    }
    d.resize(size);
    return d;
}

// Wall and CPU seconds of one run.
struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
    void KeepBest(const Timing& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <class F>
Timing Measure(F f) {
    const auto w0 = Clock::now();
    const double c0 = ThreadCpuSeconds();
    f();
    return {Seconds(w0, Clock::now()), ThreadCpuSeconds() - c0};
}

// Runs a program with stdin and stdout redirected to files. posix_spawn, not
// fork: a fork would make every page of our buffers copy-on-write and charge
// the page faults to our next measurement.
Timing RunProgram(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0].c_str(), std::strerror(err));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) {  // compress exits 2 when the output is larger
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return {Seconds(t0, t1), cpu};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const std::size_t size = std::max<std::size_t>(1, mib) << 20;
    const std::vector<uint8_t> data = MakeData(size);
    const std::size_t blocks = (size + kBlock - 1) / kBlock;

    pbx::TLZWbuffer lzw(15);
    std::vector<uint8_t> packed(blocks * kBlock);
    std::vector<std::size_t> packedLen(blocks);
    std::vector<uint8_t> unpacked(size);
    std::size_t packedTotal = 0;
    auto compressAll = [&] {
        packedTotal = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t n = std::min(kBlock, size - b * kBlock);
            lzw.CompressBuffer(data.data() + b * kBlock, n, packedLen[b], kBlock, packed.data() + b * kBlock);
            packedTotal += packedLen[b];
        }
    };
    auto decompressAll = [&] {
        for (std::size_t b = 0; b < blocks; ++b) {
            std::size_t n = 0;
            lzw.DecompressBuffer(packed.data() + b * kBlock, packedLen[b], n, kBlock, unpacked.data() + b * kBlock);
        }
    };

    char dirTemplate[] = "/tmp/lzw_bench_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    const std::string raw = dir + "/data", z = dir + "/data.Z", back = dir + "/back";
    WriteFile(raw, data);

    // The four measurements take turns, so a busy machine slows them alike.
    Timing ours, oursD, theirs, theirsD;
    for (int run = 0; run < kRuns; ++run) {
        ours.KeepBest(Measure(compressAll));
        theirs.KeepBest(RunProgram({"/usr/bin/compress", "-b15", "-c", "-f"}, raw, z));
        oursD.KeepBest(Measure(decompressAll));
        theirsD.KeepBest(RunProgram({"/usr/bin/compress", "-d", "-c"}, z, back));
    }
    const long zSize = FileSize(z);
    const bool same = FileSize(back) == long(size);
    std::remove(raw.c_str());
    std::remove(z.c_str());
    std::remove(back.c_str());
    rmdir(dir.c_str());
    if (unpacked != data) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }
    if (!same) {
        std::fprintf(stderr, "uncompress did not give the data back\n");
        return 1;
    }

    const double mb = double(size) / 1e6;
    std::printf("LZW on %zu MiB of PBX-like table images (%zu blocks of %zu bytes), best of %d runs\n", mib, blocks,
                kBlock, kRuns);
    std::printf("  %-36s %10s %10s\n", "", "wall MB/s", "CPU MB/s");
    auto row = [&](const char* name, const Timing& t) {
        std::printf("  %-36s %10.1f %10.1f\n", name, mb / t.wall, mb / t.cpu);
    };
    auto ratio = [&](const char* name, const Timing& a, const Timing& b, const char* goal) {
        std::printf("  %-36s %9.2fx %9.2fx   (goal %s)\n", name, b.wall / a.wall, b.cpu / a.cpu, goal);
    };
    row("ours, compress, 16384-byte blocks", ours);
    row("compress -b15, whole stream", theirs);
    ratio("compress: ours / compress", ours, theirs, ">= 1.5");
    row("ours, decompress, 16384-byte blocks", oursD);
    row("compress -d, whole stream", theirsD);
    ratio("decompress: ours / compress -d", oursD, theirsD, ">= 1.0");
    std::printf("  compressed size: ours %.1f%%, compress %.1f%% of the input\n", 100.0 * double(packedTotal) / double(size),
                100.0 * double(zSize) / double(size));
    return 0;
}
