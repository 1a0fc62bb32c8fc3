#pragma once
// Record-addressed transfers cut to the 16-bit byte total of one request.
// The block read and write carry FirstRecord, RecordCount, RecordSize and
// their product as 16-bit numbers, so a table larger than 65535 bytes travels
// in several requests.
#include <vector>

#include "link/byte_string.h"

namespace pbx {

class TKXTDAcomm;

// The largest byte total one block read or write can announce.
constexpr int MaxTransferBytes = 65535;

// How many records of the given size fit one request.
int MaxRecordsPerTransfer(int recordSize);

// Reads `count` records from `first` with ReadBlock, at most `perRequest`
// records per request (at least one request, also for count 0). `data` gets
// the parts read, in order, up to the first failed request; true when every
// request succeeded.
bool ReadRecords(TKXTDAcomm& comm, const ByteString& address, int first, int count, int recordSize,
                 int perRequest, ByteString& data);

// The 4-byte block id of a 6-byte block address (its last four bytes).
ByteString BlockIdOf(const ByteString& address);

// ---- Sending only what changed ----

// A run of records: the first record and how many.
struct TRecordRun {
    int First = 0;
    int Count = 0;
    bool operator==(const TRecordRun&) const = default;
};

// The records of `now` that differ from `before` (the image the PBX holds) or
// whose bytes are marked in `unsure` (an earlier write of them failed), as
// runs of neighbouring records. `unsure` holds one flag per byte of `before`;
// when `before` is not as long as `now` every record counts as changed.
std::vector<TRecordRun> ChangedRuns(const ByteString& now, const ByteString& before, const std::vector<bool>& unsure,
                                    int recordSize);

// What a block write of `count` records costs on the line, in messages: its
// data frames (ChunkSize 100) and the acknowledgements, one per burst of
// eight frames. Used to decide when one request is cheaper than two.
int WriteRequestCost(int count, int recordSize);

// The requests that send `runs`: neighbouring runs are merged when one request
// (sending the unchanged records between them again) needs fewer messages on
// the line than two (the gap fills room left in frames that go anyway),
// and a run longer than `perRequest` records is cut into several requests.
std::vector<TRecordRun> PlanWriteRequests(const std::vector<TRecordRun>& runs, int recordSize, int perRequest);

}  // namespace pbx
