/*
 * Moves one raw block of 52-byte records between the PBX and Blocks[0]; the read sets GroupCount
 * from the model, and the size check and the write rely on that count, so a read comes first.
 */
#include "tables/pbx_data_ICD_group.h"

#include "protocol/CommKXTDA.h"
#include "tables/held_blocks.h"
#include "tables/record_transfers.h"

namespace pbx {

const TPbxDataClass TICDgroups::Class{"TICDgroups", &CreateTable<TICDgroups>};
const ByteString TICDgroups::Address = Bytes({0x01, 0x02, 0x25, 0x04, 0x01, 0x00});

TICDgroups::TICDgroups(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {}

bool TICDgroups::ReadBlocks() {
    EnsureBlockCount(1);  // a table whose blocks were cleared reads into fresh ones
    GroupCount = (Model() == 5 || Model() == 6) ? 128 : 64;
    ByteString data;
    bool ok = ReadRecords(Comm, Address, 0, GroupCount, RecSize, MaxRecordsPerTransfer(RecSize), data);
    Blocks[0] = std::move(data);
    return AfterRead(ok);
}

bool TICDgroups::WriteToPBX() {
    // GroupCount starts at 0, and an empty block fits 0 * 52 bytes, so IsValid alone would pass a
    // table that was never read.
    if (GroupCount <= 0 || !IsValid()) return RefuseWrite("the table was not read whole");
    return SendChanged({{0, Address, false, RecSize, GroupCount, MaxRecordsPerTransfer(RecSize)}});
}

bool TICDgroups::IsValid() const { return StoredBlock(*this, 0).size() == static_cast<size_t>(GroupCount) * RecSize; }

// Works from the model because GroupCount is still 0 before the first read: 128 * 52 = 6656 bytes.
int64_t TICDgroups::ExpectedReadBytes() const {
    return int64_t{(Model() == 5 || Model() == 6) ? 128 : 64} * RecSize;
}

}  // namespace pbx
