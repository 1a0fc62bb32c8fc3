#pragma once
// TFlexButtons: the flexible (programmable) keys of every extension.
//   block 0 (every model):   576 bytes per extension slot, records of keys 1..36
//   block 1 (models 4 to 6): 768 bytes per slot, records of keys 37..84
//   block 2 (models 4 to 6): 768 bytes per slot, labels of keys 1..48
// Slot i is the extension's position in the extension table. A key record is
// 16 bytes: code, byte parameter, word parameter (BE), two number references,
// four bytes kept as read.
#include <stdexcept>
#include <string>

#include "flexbuttons/pbx_data_FlexBtns_bindata.h"
#include "tables/pbx_data_base.h"

namespace pbx {

class TFlexNumber;
class TMainExtParameters;

// A key record whose number reference cannot be decoded ("GetFlexFunc:Ext1,
// shift=..."); Which is 1 or 2.
class EFlexFuncDecode : public std::runtime_error {
public:
    EFlexFuncDecode(const std::string& what, int which) : std::runtime_error(what), Which(which) {}
    // "its second number cannot be decoded (...)".
    std::string Reason() const;
    int Which;
};

class TFlexButtons : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TFlexButtons(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    static constexpr int SlotSize = 576;       // block 0, per extension
    static constexpr int UpperSlotSize = 768;  // blocks 1 and 2, per extension
    static constexpr int RecSize = 16;
    static const int FlexBtnExtCounts[7];
    static const ByteString Address;        // 02 01 43 08 01 00 (models 0 and 1)
    static const ByteString BlockId;        // 43 08 01 00
    static const ByteString UpperBlockId;   // C4 03 01 01
    static const ByteString LabelBlockId;   // C4 03 01 00

    // Extension slots: the model's count before a read, block 0 / 576 after one.
    int ExtCount = 0;

    static int ModelExtCount(int pbxModel);
    static bool HasUpperBlocks(int pbxModel) { return pbxModel >= 4 && pbxModel <= 6; }
    // Keys 1..48 have a label, and only on the models with the upper blocks:
    // elsewhere the PBX has nowhere to keep one.
    static constexpr int LabelledKeys = 48;
    static bool ModelHoldsLabel(int pbxModel, int b) { return HasUpperBlocks(pbxModel) && b >= 1 && b <= LabelledKeys; }

    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int index) const override { return index == 0 ? SlotSize : UpperSlotSize; }
    int64_t ExpectedReadBytes() const override;

    // 36, or 84 when blocks 1 and 2 both hold data.
    int MaxButtons() const;

    // Fill / store key b (1..84) of the extension with that number. Throw
    // std::runtime_error naming the extension when the extension table does
    // not hold it. Reading takes what the blocks hold (a record past a block's
    // end is nothing stored, a label empty); storing throws, changing nothing,
    // when the slot lies beyond a block the key needs.
    void GetButton(const std::string& ext, int b, TFBFbinData& rec) const;
    void SetButton(const std::string& ext, int b, const TFBFbinData& rec);
    // The extension's slot: its index in the extension table (throws as above).
    int ExtensionSlot(const std::string& ext) const;
    // The same by slot, for callers that walk every extension: finding an
    // extension by number decodes the table up to it.
    void GetButtonInSlot(int slot, int b, TFBFbinData& rec) const;
    void SetButtonInSlot(int slot, int b, const TFBFbinData& rec);
    // Makes every number reference of key b of the slot that cannot be
    // decoded "no number" (FF FF FF FF), so the key can be programmed anew.
    void ClearUndecodableNumbers(int slot, int b);
    // Whether block 0 holds the extension slot: an extension record beyond
    // the PBX's key slots has no keys.
    bool HasKeySlot(int slot) const;
    // Whether key b of the slot can be stored: every block the key needs
    // holds the whole slot (what SetButtonInSlot would otherwise throw for).
    bool CanStoreButton(int slot, int b) const;
    // Whether key b's label is stored: the model holds it and the label block
    // was read (every caller that takes a label asks this first).
    bool HoldsLabel(int b) const;
    // Why key b takes no label ("key 60 has no label on this PBX (labels are
    // held for keys 1 to 48)"); empty when it takes one.
    std::string NoLabelReason(int b) const;

    // Decode the record whose byte 0 is at 1-based position p of the block.
    // Bytes past the block's end read as nothing stored. Throws on a number
    // reference that cannot be decoded.
    void GetFlexFunc(const ByteString& block, int p, int& code, std::string& ext1, std::string& ext2, int& paramW,
                     int& paramB) const;
    // Encode in place; code -1 leaves the record as it is. A number the record
    // already holds keeps its bytes; another is stored in the direct form, or,
    // when that cannot hold it, as a reference to the extension's record.
    // Throws (block unchanged) when a number is neither or the record lies
    // beyond the block.
    void SetFlexFunc(ByteString& block, int p, int code, const std::string& ext1, const std::string& ext2,
                     int paramW, int paramB) const;

    // Byte offsets of key b's record / label in slot i (-1 where there is none).
    static int RecordOffset(int i, int b);
    static int LabelOffset(int i, int b);

protected:
    bool ReadBlocks() override;

private:
    const TFlexNumber& Flex() const;
    const TMainExtParameters& Extensions() const;
    // The first block that does not hold the whole slot for key b, -1 when all do.
    int MissingBlock(int slot, int b) const;
    void CheckButton(const std::string& who, int slot, int b) const;
    void ReadButton(int slot, int b, TFBFbinData& rec) const;
    void WriteButton(int slot, int b, const TFBFbinData& rec);
    bool EncodeKeyNumber(const std::string& number, const ByteString& current, ByteString& ref) const;
};

}  // namespace pbx
