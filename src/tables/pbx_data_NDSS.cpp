/*
 * Holds the keys as one block of 251 records of 48 bytes and looks up numbers in it. Models up to
 * 1 transfer it by record address, the others as a whole block, and a write is refused unless
 * exactly 12048 bytes are held. A search runs from FindKey through GetKeyNumber to IsKeyUsed,
 * which checks index and flags before any text is read.
 */
#include "tables/pbx_data_NDSS.h"

#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/record_transfers.h"
#include "tables/table_registry.h"

namespace pbx {

const TPbxDataClass TNDSSkeyTable::Class{"TNDSSkeyTable", &CreateTable<TNDSSkeyTable>};
const ByteString TNDSSkeyTable::Address = Bytes({0x01, 0x02, 0xC2, 0x03, 0x02, 0x00});

TNDSSkeyTable::TNDSSkeyTable(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {}

bool TNDSSkeyTable::ReadBlocks() {
    EnsureBlockCount(1);  // a table whose blocks were cleared reads into fresh ones
    ByteString data;
    bool ok = Model() <= 1 ? ReadRecords(Comm, Address, 0, RecCount, RecSize, RecCount, data)
                           : Comm.ReadWholeBlock(BlockIdOf(Address), data);
    Blocks[0] = std::move(data);
    return AfterRead(ok);
}

bool TNDSSkeyTable::WriteToPBX() {
    if (!IsValid()) return RefuseWrite("the table was not read whole");
    if (Model() <= 1) return SendChanged({{0, Address, false, RecSize, RecCount, RecCount}});
    return SendChanged({{0, BlockIdOf(Address), true, RecSize}});
}

bool TNDSSkeyTable::IsValid() const { return StoredBlock(*this, 0).size() == static_cast<size_t>(RecCount * RecSize); }

bool TNDSSkeyTable::IsKeyUsed(int k) const {
    if (k < 0 || k >= RecCount) return false;
    const ByteString& block = HeldBlock(*this, 0);
    // The flags are byte 4 of the record: for key 2 that is 2 * 48 + 4 = 100.
    size_t flags = static_cast<size_t>(k) * RecSize + 4;
    return flags < block.size() && (ByteAt(block, flags) & 0x01) == 0;
}

std::string TNDSSkeyTable::GetKeyNumber(int k) const {
    if (!IsKeyUsed(k)) return {};
    std::string prefix;
    if (Registry != nullptr && Registry->FlexNumber != nullptr) prefix = Registry->FlexNumber->FeatureNumber(3);
    return prefix + GetKeyDigits(k);
}

std::string TNDSSkeyTable::GetKeyDigits(int k) const {
    if (!IsKeyUsed(k)) return {};
    return ReadCountedText(HeldBlock(*this, 0), k * RecSize + 7 + 1, 12);
}

int TNDSSkeyTable::FindKey(const std::string& number) const {
    // Keys not in use give an empty number, so without this test an empty search would return the
    // first of them.
    if (number.empty()) return -1;
    // Prefix and digits are compared as one text: with prefix 7 and digits 12, only 712 finds the
    // key.
    for (int k = 1; k <= KeyCount(); ++k)
        if (GetKeyNumber(k) == number) return k;
    return -1;
}

int64_t TNDSSkeyTable::ExpectedReadBytes() const {
    return int64_t{RecCount} * RecSize;
}

}  // namespace pbx
