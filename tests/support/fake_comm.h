#pragma once
// TFakeComm: a communication object that serves a PBX programme from memory,
// so table tests need no wire. Blocks are kept by their 4-byte block id (the
// last four bytes of a 6-byte block address). Record-addressed transfers take
// first×size as the byte offset and count×size bytes; a read beyond the stored
// image returns only what exists. Every request is recorded, the transfer
// events are raised like the real object raises them, and a chosen transfer
// can be refused.
#include <map>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "protocol/CommKXTDA.h"

namespace pbx::test {

enum class FakeOp { ReadBlock, WriteBlock, ReadWholeBlock, WriteWholeBlock };
const char* FakeOpName(FakeOp op);

struct FakeRequest {
    FakeOp Op;
    ByteString Address;  // as passed: 6 bytes for the record-addressed pair, 4 for the whole-block pair
    int First = 0;
    int Count = 0;
    int Size = 0;
    int DataLength = 0;  // bytes handed to a write
    bool Ok = false;
    ByteString Id() const { return Address.size() >= 4 ? Address.substr(Address.size() - 4) : Address; }
};

class TFakeComm : public TKXTDAcomm {
public:
    explicit TFakeComm(int model = 0) { PbxModel = model; }

    std::map<ByteString, ByteString> Store;
    std::vector<FakeRequest> Requests;

    // Refuse the n-th (1-based) request of this operation on this block id.
    void Refuse(FakeOp op, const ByteString& id, int occurrence = 1);
    // Refuse the n-th (1-based) request of any kind.
    void RefuseRequest(int index) { RefusedIndex = index; }
    // Requests whose byte total does not fit the 16-bit field are refused
    // (the real request would announce a wrong total) and counted here.
    int Oversized = 0;

    bool ReadBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                   ByteString& data) override;
    bool WriteBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                    const ByteString& data, int chunkSize, bool dataIsPartial) override;
    bool ReadWholeBlock(const ByteString& blockId, ByteString& data) override;
    bool WriteWholeBlock(const ByteString& blockId, const ByteString& data) override;

    // Requests of one operation, in order.
    std::vector<FakeRequest> RequestsOf(FakeOp op) const;
    // "ReadBlock 25 0A 02 00 first=0 count=304 size=80" lines, for failure messages.
    std::string Log() const;

private:
    bool Refused(FakeOp op, const ByteString& id);
    struct Refusal {
        FakeOp Op;
        ByteString Id;
        int Occurrence;
    };
    std::vector<Refusal> Refusals;
    int RefusedIndex = 0;
};

}  // namespace pbx::test
