/*
 * Holds numbered dial strings in one block of 36-byte slots. SlotCount starts from the model's
 * figure and follows the size of the data after a good read; index checks, the validity test and
 * record-addressed writes all depend on it. Callers take a free slot from GetEmptySlot and fill it
 * with SetDialString, which changes held data only until WriteToPBX sends it.
 */
#include "tables/pbx_data_dial_strings.h"

#include <stdexcept>

#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/record_transfers.h"
#include "tables/table_text.h"

namespace pbx {

const TPbxDataClass TDialStrings::Class{"TDialStrings", &CreateTable<TDialStrings>};
const ByteString TDialStrings::Address = Bytes({0x02, 0x02, 0x43, 0x0A, 0x00, 0x00});

TDialStrings::TDialStrings(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {}

int TDialStrings::ModelSlotCount(int pbxModel) {
    switch (pbxModel) {
        case 0: return 1000;
        case 3:
        case 5: return 5000;
        default: return 2000;
    }
}

bool TDialStrings::ReadBlocks() {
    EnsureBlockCount(1);  // a table whose blocks were cleared reads into fresh ones
    // A count already set is kept, so a repeated record-addressed read asks for as many slots as
    // before.
    if (SlotCount == 0) SlotCount = ModelSlotCount(Model());
    ByteString data;
    bool ok;
    if (Model() <= 1)
        // 2000 slots are 72000 bytes: more than one request can announce.
        ok = ReadRecords(Comm, Address, 0, SlotCount, RecSize, MaxRecordsPerTransfer(RecSize), data);
    else
        ok = Comm.ReadWholeBlock(BlockIdOf(Address), data);
    Blocks[0] = std::move(data);
    // The data decides the count: 180000 bytes / 36 = 5000 slots. A leftover part of a slot is
    // dropped by the division and then fails IsValid.
    if (ok) SlotCount = static_cast<int>(Blocks[0].size()) / RecSize;
    return AfterRead(ok);
}

bool TDialStrings::WriteToPBX() {
    if (!IsValid()) return RefuseWrite("the table was not read whole");
    if (Model() <= 1) return SendChanged({{0, Address, false, RecSize, SlotCount, MaxRecordsPerTransfer(RecSize)}});
    return SendChanged({{0, BlockIdOf(Address), true, RecSize}});
}

bool TDialStrings::IsValid() const {
    // The base test rejects an empty block, which would otherwise fit a SlotCount of 0.
    return TPbxBaseData::IsValid() && StoredBlock(*this, 0).size() == static_cast<size_t>(SlotCount) * RecSize;
}

bool TDialStrings::SlotHeld(int i) const {
    // The slot's last byte must be held too: slot 2 needs 3 * 36 = 108 bytes.
    return i >= 0 && i < SlotCount && HeldBlock(*this, 0).size() >= (static_cast<size_t>(i) + 1) * RecSize;
}

std::string TDialStrings::GetDialString(int i) const {
    if (i < 0 || i >= SlotCount) return {};
    return ReadCountedText(HeldBlock(*this, 0), i * RecSize + 1, 32);
}

void TDialStrings::SetDialString(int i, const std::string& text) {
    if (i < 0 || i >= SlotCount) return;
    if (ByteString* block = ChangeableBlock(*this, 0)) StoreCountedText(*block, text, i * RecSize + 1, 33, 32);
}

void TDialStrings::ClearDialString(int i) { SetDialString(i, std::string()); }

// Searches from the highest slot down and reserves nothing: until the slot is filled, another call
// returns the same one. SlotHeld keeps out slots beyond a short block, which also read as empty.
int TDialStrings::GetEmptySlot() const {
    for (int i = SlotCount - 1; i >= 0; --i)
        if (SlotHeld(i) && GetDialString(i).empty()) return i;
    throw std::runtime_error("TDialStrings.GetEmptySlot -- no more free slots");
}

int64_t TDialStrings::ExpectedReadBytes() const {
    return int64_t{ModelSlotCount(Model())} * RecSize;
}

}  // namespace pbx
