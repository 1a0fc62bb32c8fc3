/*
 * Reads, writes and edits one block of 68000 bytes, where each 68-byte record holds a name field
 * followed by a number field. Models up to 1 transfer it in record requests, the others as one
 * whole block, and a write needs the full size. The setter changes held data only; nothing travels
 * until WriteToPBX.
 */
#include "tables/pbx_data_SpeedDial.h"

#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/record_transfers.h"
#include "tables/table_text.h"

namespace pbx {

const TPbxDataClass TSpeedDials::Class{"TSpeedDials", &CreateTable<TSpeedDials>};
const ByteString TSpeedDials::Address = Bytes({0x01, 0x02, 0x42, 0x01, 0x04, 0x00});

TSpeedDials::TSpeedDials(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {}

bool TSpeedDials::ReadBlocks() {
    EnsureBlockCount(1);  // a table whose blocks were cleared reads into fresh ones
    if (Model() <= 1) {
        ByteString data;
        // The older data stays, but AfterRead(false) still forgets the PBX's image, so the next
        // write sends every record instead of relying on an old comparison.
        if (!ReadRecords(Comm, Address, 0, EntryCount, RecSize, FirstPart, data)) return AfterRead(false);
        // Replaced only when every part arrived; a failed read keeps the older data.
        Blocks[0] = std::move(data);
        return AfterRead(true);
    }
    ByteString data;
    bool ok = Comm.ReadWholeBlock(BlockIdOf(Address), data);
    // Stored even when the read failed; a short result then fails IsValid, which keeps WriteToPBX
    // from sending it.
    Blocks[0] = std::move(data);
    return AfterRead(ok);
}

bool TSpeedDials::WriteToPBX() {
    if (!IsValid()) return RefuseWrite("the table was not read whole");
    if (Model() <= 1) return SendChanged({{0, Address, false, RecSize, EntryCount, FirstPart}});
    return SendChanged({{0, BlockIdOf(Address), true, RecSize}});
}

bool TSpeedDials::IsValid() const { return StoredBlock(*this, 0).size() == static_cast<size_t>(EntryCount * RecSize); }

void TSpeedDials::GetSpeedDial(int i, std::string& number, std::string& name) const {
    number.clear();
    name.clear();
    if (i < 0 || i >= EntryCount) return;
    const ByteString& block = HeldBlock(*this, 0);
    // Entry 2 starts at byte 136, so its name field is at 137 and its number field at 161.
    // SetSpeedDial uses the same offsets.
    name = ReadCountedText(block, i * RecSize + 1, 23);
    number = ReadCountedText(block, i * RecSize + 24 + 1, 31);
}

void TSpeedDials::SetSpeedDial(int i, const std::string& number, const std::string& name) {
    if (i < 0 || i >= EntryCount) return;
    ByteString* block = ChangeableBlock(*this, 0);
    if (block == nullptr) return;
    StoreCountedText(*block, name, i * RecSize + 1, 24, 23);
    StoreCountedText(*block, number, i * RecSize + 24 + 1, 33, 31);
}

int64_t TSpeedDials::ExpectedReadBytes() const {
    return int64_t{EntryCount} * RecSize;
}

}  // namespace pbx
