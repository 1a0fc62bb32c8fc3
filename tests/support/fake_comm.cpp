/*
 * Serves PBX blocks from a map in memory. Each transfer first appends itself to Requests, then
 * asks Refused, moves bytes to or from Store, and notes its result before raising the end event.
 * That order matters, since Refused expects the running request to be listed already. A refused
 * transfer leaves Store as it was.
 */
#include "support/fake_comm.h"

#include "link/circular_pointer.h"

namespace pbx::test {

const char* FakeOpName(FakeOp op) {
    switch (op) {
        case FakeOp::ReadBlock: return "ReadBlock";
        case FakeOp::WriteBlock: return "WriteBlock";
        case FakeOp::ReadWholeBlock: return "ReadWholeBlock";
        case FakeOp::WriteWholeBlock: return "WriteWholeBlock";
    }
    return "?";
}

void TFakeComm::Refuse(FakeOp op, const ByteString& id, int occurrence) { Refusals.push_back({op, id, occurrence}); }

// The running request is the last in Requests, so its 1-based index equals the list's size.
// Refused tries count as occurrences too: with a refusal for occurrence 2 of a block, the first
// request passes, the second fails and a third passes.
bool TFakeComm::Refused(FakeOp op, const ByteString& id) {
    if (RefusedIndex > 0 && static_cast<int>(Requests.size()) == RefusedIndex) return true;
    int seen = 0;
    for (const FakeRequest& r : Requests)
        if (r.Op == op && r.Id() == id) ++seen;
    for (const Refusal& f : Refusals)
        if (f.Op == op && f.Id == id && f.Occurrence == seen) return true;
    return false;
}

bool TFakeComm::ReadBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                          ByteString& data) {
    data.clear();
    Requests.push_back({FakeOp::ReadBlock, address, firstRecord, recordCount, recordSize, 0, false});
    FakeRequest& req = Requests.back();
    long total = static_cast<long>(recordCount) * recordSize;
    RaiseTransferStart(address, static_cast<int>(total));
    bool ok = true;
    // Either limit refuses the transfer before Store is read: 304 records of 80 bytes make 24320
    // and fit, 1000 make 80000 and do not.
    if (total > 65535 || firstRecord > 65535) {
        ++Oversized;
        ok = false;
    }
    auto it = Store.find(req.Id());
    if (it == Store.end() || Refused(FakeOp::ReadBlock, req.Id())) ok = false;
    if (ok) {
        size_t from = static_cast<size_t>(firstRecord) * static_cast<size_t>(recordSize);
        // substr throws when it starts past the end, hence the test; such a read succeeds with
        // empty data. From a 100-byte image, two 40-byte records from record 2 start at 80 and
        // yield 20 bytes.
        if (from < it->second.size()) data = it->second.substr(from, static_cast<size_t>(total));
        RaiseTransferProgress(static_cast<int>(data.size()));
    }
    req.Ok = ok;
    RaiseTransferEnd(ok);
    return ok;
}

bool TFakeComm::WriteBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                           const ByteString& data, int chunkSize, bool dataIsPartial) {
    Requests.push_back({FakeOp::WriteBlock, address, firstRecord, recordCount, recordSize,
                        static_cast<int>(data.size()), false});
    FakeRequest& req = Requests.back();
    long total = static_cast<long>(recordCount) * recordSize;
    if (chunkSize <= 0) chunkSize = recordSize;
    // Rounds up, so 100 bytes in chunks of 40 are 3 frames; the start event then gets 2 and the
    // progress event 3.
    int frames = chunkSize > 0 ? static_cast<int>((total + chunkSize - 1) / chunkSize) : 0;
    RaiseTransferStart(address, frames - 1);
    bool ok = true;
    if (total > 65535 || firstRecord > 65535) {
        ++Oversized;
        ok = false;
    }
    if (Refused(FakeOp::WriteBlock, req.Id())) ok = false;
    if (ok) {
        size_t at = static_cast<size_t>(firstRecord) * static_cast<size_t>(recordSize);
        // Partial data begins with the first record itself; otherwise data is laid out like the
        // block. For record 2 of 40 bytes the offset is 0 or 80.
        size_t from = dataIsPartial ? 0 : at;
        ByteString part = from < data.size() ? data.substr(from, static_cast<size_t>(total)) : ByteString();
        ByteString& image = Store[req.Id()];
        // replace throws beyond the end, so the image grows first, and a gap before the new
        // records becomes zero bytes. A block not stored yet starts out empty.
        if (image.size() < at + part.size()) image.resize(at + part.size());
        image.replace(at, part.size(), part);
        RaiseTransferProgress(frames);
    }
    req.Ok = ok;
    RaiseTransferEnd(ok);
    return ok;
}

bool TFakeComm::ReadWholeBlock(const ByteString& blockId, ByteString& data) {
    data.clear();
    Requests.push_back({FakeOp::ReadWholeBlock, blockId, 0, 0, 0, 0, false});
    FakeRequest& req = Requests.back();
    auto it = Store.find(blockId);
    bool ok = it != Store.end() && !Refused(FakeOp::ReadWholeBlock, blockId);
    if (ok) {
        // Raised on success only, whereas the end event below follows a refusal too.
        RaiseTransferStart(blockId, static_cast<int>(it->second.size()));
        data = it->second;
        RaiseTransferProgress(static_cast<int>(data.size()));
    }
    req.Ok = ok;
    RaiseTransferEnd(ok);
    return ok;
}

bool TFakeComm::WriteWholeBlock(const ByteString& blockId, const ByteString& data) {
    Requests.push_back({FakeOp::WriteWholeBlock, blockId, 0, 0, 0, static_cast<int>(data.size()), false});
    FakeRequest& req = Requests.back();
    int blocks = static_cast<int>((data.size() + 16383) / 16384);
    RaiseTransferStart(blockId, blocks);
    bool ok = !Refused(FakeOp::WriteWholeBlock, blockId);
    if (ok) {
        Store[blockId] = data;
        RaiseTransferProgress(blocks);
    }
    req.Ok = ok;
    RaiseTransferEnd(ok);
    return ok;
}

std::vector<FakeRequest> TFakeComm::RequestsOf(FakeOp op) const {
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : Requests)
        if (r.Op == op) out.push_back(r);
    return out;
}

std::string TFakeComm::Log() const {
    std::string out;
    for (const FakeRequest& r : Requests) {
        out += FakeOpName(r.Op);
        out += ' ' + HexDump(r.Address);
        if (r.Op == FakeOp::ReadBlock || r.Op == FakeOp::WriteBlock)
            out += " first=" + std::to_string(r.First) + " count=" + std::to_string(r.Count) +
                   " size=" + std::to_string(r.Size);
        out += r.Ok ? " ok\n" : " refused\n";
    }
    return out;
}

}  // namespace pbx::test
