#pragma once
// TNDSSkeyTable: 250 NDSS keys (records 1..250; record 0 is no key), each a
// number: feature number 3 of the flexible numbering followed by the key's digits.
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

class TNDSSkeyTable : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TNDSSkeyTable(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    static constexpr int RecSize = 48;
    static constexpr int RecCount = 251;
    static const ByteString Address;  // 01 02 C2 03 02 00

    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int) const override { return RecSize; }
    int64_t ExpectedReadBytes() const override;

    int KeyCount() const { return 250; }
    // Bit 0 of the flags byte clear; a record the block does not hold is not in use.
    bool IsKeyUsed(int k) const;
    // Empty unless the key is in use. The prefix comes from the registry's
    // flexible numbering (empty without one).
    std::string GetKeyNumber(int k) const;
    // The key's own digits, without the feature number (empty unless in use).
    std::string GetKeyDigits(int k) const;
    // The first key 1..250 whose number equals the text; -1 for none or the empty text.
    int FindKey(const std::string& number) const;

protected:
    bool ReadBlocks() override;
};

}  // namespace pbx
