/*
 * Cuts record transfers into requests and decides which records a write sends. ReadRecords joins
 * the parts of a read. For a write, ChangedRuns finds the differing runs through a TPbxImage, and
 * PlanWriteRequests turns them into requests, asking WriteRequestCost where a gap is worth sending
 * again.
 */
#include "tables/record_transfers.h"

#include <algorithm>

#include "protocol/CommKXTDA.h"
#include "tables/pbx_image.h"

namespace pbx {

// Records of 36 bytes give 65535 / 36 = 1820 per request.
int MaxRecordsPerTransfer(int recordSize) { return recordSize > 0 ? std::max(1, MaxTransferBytes / recordSize) : 1; }

bool ReadRecords(TKXTDAcomm& comm, const ByteString& address, int first, int count, int recordSize, int perRequest,
                 ByteString& data) {
    data.clear();
    // A step below 1 would never bring done up to count.
    if (perRequest < 1) perRequest = 1;
    int done = 0;
    do {
        int part = std::min(perRequest, count - done);
        ByteString received;
        bool ok = comm.ReadBlock(address, first + done, part, recordSize, received);
        if (!ok) return false;
        data += received;
        done += part;
    } while (done < count);
    // Grown request by request: it keeps only what it holds.
    data.shrink_to_fit();
    return true;
}

// 02 02 43 0A 00 00 gives 43 0A 00 00. A shorter address comes back whole, as size() - 4 would
// wrap around.
ByteString BlockIdOf(const ByteString& address) {
    return address.size() >= 4 ? address.substr(address.size() - 4) : address;
}

std::vector<TRecordRun> ChangedRuns(const ByteString& now, const ByteString& before, const std::vector<bool>& unsure,
                                    int recordSize) {
    if (recordSize <= 0) return {};
    TPbxImage image = TPbxImage::Of(before, recordSize, false);
    // Without one flag per byte of before the flags cannot be matched to records, so the image is
    // made unknown and every record goes.
    if (unsure.size() != before.size()) image.Known = false;
    // One flagged byte marks its whole record: with 36-byte records, byte 40 marks record 1.
    for (std::size_t i = 0; image.Known && i < unsure.size(); ++i)
        if (unsure[i]) image.MarkUnsure(static_cast<int>(i / static_cast<std::size_t>(recordSize)), 1);
    return image.ChangedRuns(now, recordSize);
}

// 250 bytes cost 3 frames and 1 acknowledgement, so 4; 900 bytes cost 9 + 2 = 11.
int WriteRequestCost(int count, int recordSize) {
    const long bytes = static_cast<long>(count) * recordSize;
    const long frames = std::max(1L, (bytes + 99) / 100);
    return static_cast<int>(frames + (frames + 7) / 8);
}

std::vector<TRecordRun> PlanWriteRequests(const std::vector<TRecordRun>& runs, int recordSize, int perRequest) {
    if (perRequest < 1) perRequest = 1;
    std::vector<TRecordRun> merged;
    for (const TRecordRun& run : runs) {
        if (!merged.empty()) {
            TRecordRun& last = merged.back();
            // The span from the start of last to the end of run, gap included, so runs must come
            // in ascending order. With 36-byte records, {0, 1} and {2, 1} join to 108 bytes at
            // cost 3, against 2 + 2 apart.
            const int joined = run.First + run.Count - last.First;
            if (joined <= perRequest &&
                WriteRequestCost(joined, recordSize) <
                    WriteRequestCost(last.Count, recordSize) + WriteRequestCost(run.Count, recordSize)) {
                last.Count = joined;
                continue;
            }
        }
        merged.push_back(run);
    }
    // Merging never exceeds perRequest, so only runs that came in longer are cut: {0, 5} at 2 per
    // request gives {0, 2}, {2, 2}, {4, 1}.
    std::vector<TRecordRun> requests;
    for (const TRecordRun& run : merged)
        for (int done = 0; done < run.Count; done += perRequest)
            requests.push_back({run.First + done, std::min(perRequest, run.Count - done)});
    return requests;
}

}  // namespace pbx
