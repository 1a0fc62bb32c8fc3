#include "tables/record_transfers.h"

#include <algorithm>

#include "protocol/CommKXTDA.h"

namespace pbx {

int MaxRecordsPerTransfer(int recordSize) { return recordSize > 0 ? std::max(1, MaxTransferBytes / recordSize) : 1; }

bool ReadRecords(TKXTDAcomm& comm, const ByteString& address, int first, int count, int recordSize, int perRequest,
                 ByteString& data) {
    data.clear();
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
    return true;
}

bool WriteRecords(TKXTDAcomm& comm, const ByteString& address, int first, int count, int recordSize,
                  const ByteString& image, int perRequest) {
    if (perRequest < 1) perRequest = 1;
    int done = 0;
    do {
        int part = std::min(perRequest, count - done);
        if (!comm.WriteBlock(address, first + done, part, recordSize, image, 100, false)) return false;
        done += part;
    } while (done < count);
    return true;
}

ByteString BlockIdOf(const ByteString& address) {
    return address.size() >= 4 ? address.substr(address.size() - 4) : address;
}

}  // namespace pbx
