#pragma once
// Record-addressed transfers cut to the 16-bit byte total of one request.
// The block read and write carry FirstRecord, RecordCount, RecordSize and
// their product as 16-bit numbers, so a table larger than 65535 bytes travels
// in several requests.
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

// Writes `count` records from `first` with WriteBlock, giving each request the
// whole image with ChunkSize 100 and DataIsPartial false, at most `perRequest`
// records per request. Stops at the first failed request.
bool WriteRecords(TKXTDAcomm& comm, const ByteString& address, int first, int count, int recordSize,
                  const ByteString& image, int perRequest);

// The 4-byte block id of a 6-byte block address (its last four bytes).
ByteString BlockIdOf(const ByteString& address);

}  // namespace pbx
