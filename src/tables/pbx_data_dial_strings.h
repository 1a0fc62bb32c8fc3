#pragma once
// TDialStrings: numbered slots of up to 32 dial characters, the targets of the
// "One touch" and "ISDN service" keys.
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

class TDialStrings : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TDialStrings(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    static constexpr int RecSize = 36;
    static const ByteString Address;  // 02 02 43 0A 00 00
    int SlotCount = 0;

    // Slots of the model, used when SlotCount is still 0 at a read.
    static int ModelSlotCount(int pbxModel);

    bool WriteToPBX() override;
    // Block 0 holds exactly SlotCount slots (and at least one).
    bool IsValid() const override;
    int BlockRecordSize(int) const override { return RecSize; }
    int64_t ExpectedReadBytes() const override;

    std::string GetDialString(int i) const;
    void SetDialString(int i, const std::string& text);
    void ClearDialString(int i);
    // The highest-numbered slot, held in the block, whose string is empty.
    // Throws std::runtime_error "TDialStrings.GetEmptySlot -- no more free slots".
    int GetEmptySlot() const;

protected:
    bool ReadBlocks() override;

private:
    bool SlotHeld(int i) const;
};

}  // namespace pbx
