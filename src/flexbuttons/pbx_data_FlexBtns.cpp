/*
 * Keeps the keys of every extension slot as raw bytes in up to three blocks and translates single
 * 16-byte records to and from TFBFbinData. Callers name a key by extension number, which is looked
 * up as a slot first, or by slot; both ways end in ReadButton or WriteButton, which choose block
 * and offset and leave the record's bytes to GetFlexFunc and SetFlexFunc. Number references are
 * resolved through the registry's numbering and extension tables, so these must be present before
 * a key holding a number is touched. Reading tolerates short blocks, while storing checks first
 * that the slot is held whole.
 */
#include "flexbuttons/pbx_data_FlexBtns.h"

#include <cstdio>
#include <stdexcept>

#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/number_reference.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/record_transfers.h"
#include "tables/table_registry.h"
#include "tables/table_text.h"

namespace pbx {

const TPbxDataClass TFlexButtons::Class{"TFlexButtons", &CreateTable<TFlexButtons>};
// Indexed by PBX model 0 to 6, so model 3 has 1352 slots. ModelExtCount guards the index and gives
// 0 for other models.
const int TFlexButtons::FlexBtnExtCounts[7] = {128, 304, 304, 1352, 304, 1352, 234};
const ByteString TFlexButtons::Address = Bytes({0x02, 0x01, 0x43, 0x08, 0x01, 0x00});
const ByteString TFlexButtons::BlockId = Bytes({0x43, 0x08, 0x01, 0x00});
const ByteString TFlexButtons::UpperBlockId = Bytes({0xC4, 0x03, 0x01, 0x01});
const ByteString TFlexButtons::LabelBlockId = Bytes({0xC4, 0x03, 0x01, 0x00});

namespace {

constexpr int LowerKeys = 36;
constexpr int AllKeys = 84;

// Text beyond 159 characters is cut off by snprintf, so a long extension text cannot overrun the
// buffer.
std::string Format(const char* format, const std::string& text, int value) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, text.c_str(), value);
    return buffer;
}

std::string Format(const char* format, int value) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

TFlexButtons::TFlexButtons(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {
    EnsureBlockCount(3);
    ExtCount = ModelExtCount(comm.PbxModel);
}

int TFlexButtons::ModelExtCount(int pbxModel) {
    return pbxModel >= 0 && pbxModel <= 6 ? FlexBtnExtCounts[pbxModel] : 0;
}

bool TFlexButtons::ReadBlocks() {
    EnsureBlockCount(3);  // a table whose blocks were cleared reads into fresh ones
    ExtCount = ModelExtCount(Model());
    ByteString data;
    bool ok;
    if (Model() <= 1)
        // One record is one extension slot; 113 slots fit one request's byte total.
        ok = ReadRecords(Comm, Address, 0, ExtCount, SlotSize, MaxRecordsPerTransfer(SlotSize), data);
    else
        ok = Comm.ReadWholeBlock(BlockId, data);
    // The block takes whatever arrived before the result is tested, so a failed read also replaces
    // the earlier data here.
    Blocks[0] = std::move(data);
    if (!ok) return AfterRead(false);
    // From here the count follows the data and not the model: 74880 bytes give 130 slots, and a
    // part slot at the end is not counted.
    ExtCount = static_cast<int>(Blocks[0].size()) / SlotSize;
    if (!HasUpperBlocks(Model())) {
        // Keys above 36 and labels of an earlier connection to another model do not belong here.
        Blocks[1].clear();
        Blocks[2].clear();
        return AfterRead(true);
    }
    ByteString upper, labels;
    ok = Comm.ReadWholeBlock(UpperBlockId, upper);
    if (ok) ok = Comm.ReadWholeBlock(LabelBlockId, labels);
    // When the upper read failed, the label read was skipped, and the empty string then replaces
    // the labels held before.
    Blocks[1] = std::move(upper);
    Blocks[2] = std::move(labels);
    return AfterRead(ok);
}

// Lists the blocks for SendChanged in the order keys 1..36, keys 37..84, labels. Models 0 and 1
// send block 0 as slot records with a count, the later models by block id.
bool TFlexButtons::WriteToPBX() {
    if (!IsValid()) return RefuseWrite("the keys were not read whole");
    std::vector<TBlockSend> blocks;
    if (Model() <= 1) {
        // A block that is not whole slots would be sent short.
        if (Blocks[0].size() != static_cast<size_t>(ExtCount) * SlotSize)
            return RefuseWrite("the key records do not match the extension count");
        blocks.push_back({0, Address, false, SlotSize, ExtCount, MaxRecordsPerTransfer(SlotSize)});
    } else {
        blocks.push_back({0, BlockId, true, SlotSize});
    }
    if (HasUpperBlocks(Model())) {
        blocks.push_back({1, UpperBlockId, true, UpperSlotSize});
        blocks.push_back({2, LabelBlockId, true, UpperSlotSize});
    }
    return SendChanged(blocks);
}

// Tests only that the blocks the model needs are not empty. Their length is not looked at, so
// WriteToPBX compares the size of block 0 itself where it sends by slot count.
bool TFlexButtons::IsValid() const {
    if (StoredBlock(*this, 0).empty()) return false;
    if (HasUpperBlocks(Model())) return !StoredBlock(*this, 1).empty() && !StoredBlock(*this, 2).empty();
    return true;
}

// Goes by the data and not by the model: a model with upper blocks still gives 36 while either of
// them is empty.
int TFlexButtons::MaxButtons() const {
    return !StoredBlock(*this, 1).empty() && !StoredBlock(*this, 2).empty() ? AllKeys : LowerKeys;
}

// The offset counts within the key's own block, so the caller must pick block 0 or 1 by the same
// limit of 36. Slot 2, key 3 gives 2 * 576 + 2 * 16 = 1184 in block 0; slot 2, key 40 gives 2 *
// 768 + 3 * 16 = 1584 in block 1.
int TFlexButtons::RecordOffset(int i, int b) {
    if (b >= 1 && b <= LowerKeys) return i * SlotSize + (b - 1) * RecSize;
    if (b > LowerKeys && b <= AllKeys) return i * UpperSlotSize + (b - LowerKeys - 1) * RecSize;
    return -1;
}

// Labels start at key 1, unlike the records of the upper keys, and 48 labels of 16 bytes fill a
// slot exactly: slot 1, key 48 gives 768 + 47 * 16 = 1520, the last 16 bytes before slot 2.
int TFlexButtons::LabelOffset(int i, int b) {
    return b >= 1 && b <= LabelledKeys ? i * UpperSlotSize + (b - 1) * RecSize : -1;
}

const TFlexNumber& TFlexButtons::Flex() const {
    if (Registry == nullptr || Registry->FlexNumber == nullptr)
        throw std::runtime_error("TFlexButtons: no flexible numbering table to decode numbers with");
    return *Registry->FlexNumber;
}

const TMainExtParameters& TFlexButtons::Extensions() const {
    if (Registry == nullptr || Registry->ExtParameters == nullptr)
        throw std::runtime_error("TFlexButtons: no extension table to find extensions in");
    return *Registry->ExtParameters;
}

int TFlexButtons::ExtensionSlot(const std::string& ext) const {
    int i = -1;
    if (Extensions().FindExtension(Flex(), ext, i) != erDone)
        throw std::runtime_error("Flexible keys: extension \"" + ext + "\" is not in the extension table");
    return i;
}

// A key may need two blocks: on a model with upper blocks key 10 needs 0 and 2, key 40 needs 1 and
// 2, key 60 only 1. A block holds slot 2 when it reaches the end of that slot, for block 0 at 3 *
// 576 = 1728 bytes.
int TFlexButtons::MissingBlock(int slot, int b) const {
    auto holds = [&](int block, int size) {
        return HeldBlock(*this, block).size() >= (static_cast<size_t>(slot) + 1) * static_cast<size_t>(size);
    };
    const bool upper = HasUpperBlocks(Model());
    if (b <= LowerKeys && !holds(0, SlotSize)) return 0;
    if (upper && b > LowerKeys && !holds(1, UpperSlotSize)) return 1;
    if (upper && b <= LabelledKeys && !holds(2, UpperSlotSize)) return 2;
    return -1;
}

// Every block the key needs must hold the whole slot, so no other slot is read or written.
void TFlexButtons::CheckButton(const std::string& who, int slot, int b) const {
    if (b < 1 || b > AllKeys) throw std::runtime_error(Format("Flexible keys: key %d is outside 1..84", b));
    // A negative slot has to stop here: MissingBlock would turn slot -1 into a need for 0 bytes,
    // which even an empty block meets.
    if (slot < 0) throw std::runtime_error("Flexible keys: " + who + " does not exist");
    const int block = MissingBlock(slot, b);
    if (block >= 0)
        throw std::runtime_error("Flexible keys: " + who + " lies beyond block " + std::to_string(block) + " (" +
                                 std::to_string(HeldBlock(*this, block).size()) + " bytes)");
}

// Does not call CheckButton as SetButton does, because a slot beyond the blocks is readable as an
// empty key. The key number is tested before the costlier search for the extension.
void TFlexButtons::GetButton(const std::string& ext, int b, TFBFbinData& rec) const {
    if (b < 1 || b > AllKeys) throw std::runtime_error(Format("Flexible keys: key %d is outside 1..84", b));
    ReadButton(ExtensionSlot(ext), b, rec);
}

void TFlexButtons::SetButton(const std::string& ext, int b, const TFBFbinData& rec) {
    if (b < 1 || b > AllKeys) throw std::runtime_error(Format("Flexible keys: key %d is outside 1..84", b));
    int i = ExtensionSlot(ext);
    CheckButton("the slot of extension \"" + ext + "\"", i, b);
    WriteButton(i, b, rec);
}

void TFlexButtons::GetButtonInSlot(int slot, int b, TFBFbinData& rec) const {
    if (b < 1 || b > AllKeys) throw std::runtime_error(Format("Flexible keys: key %d is outside 1..84", b));
    if (slot < 0) throw std::runtime_error("Flexible keys: extension slot " + std::to_string(slot) + " does not exist");
    ReadButton(slot, b, rec);
}

void TFlexButtons::ClearUndecodableNumbers(int slot, int b) {
    CheckButton("extension slot " + std::to_string(slot), slot, b);
    ByteString& block = BlockToChange(b <= LowerKeys ? 0 : 1);
    const std::size_t at = static_cast<std::size_t>(RecordOffset(slot, b));
    // The two references start at bytes 4 and 8 of the record. One that is already "no number" or
    // that decodes is left alone; the decoded text itself is not used.
    for (std::size_t ref : {at + 4, at + 8}) {
        std::string text;
        if (ByteAt(block, ref) != RefNone && !DecodeNumberRef(block.substr(ref, NumberRefSize), &Extensions(), Flex(), text))
            block.replace(ref, NumberRefSize, ByteString(NumberRefSize, static_cast<char>(RefNone)));
    }
}

// Looks at block 0 alone, so true says nothing about the upper keys or the labels; CanStoreButton
// answers for a single key.
bool TFlexButtons::HasKeySlot(int slot) const {
    return slot >= 0 && HeldBlock(*this, 0).size() >= (static_cast<size_t>(slot) + 1) * SlotSize;
}

bool TFlexButtons::CanStoreButton(int slot, int b) const {
    return b >= 1 && b <= AllKeys && slot >= 0 && MissingBlock(slot, b) < 0;
}

// Both tests are needed: the model decides whether the key can have a label at all, MaxButtons
// whether the upper and label blocks hold data.
bool TFlexButtons::HoldsLabel(int b) const { return ModelHoldsLabel(Model(), b) && MaxButtons() == AllKeys; }

// The reasons are tried from the model to the key to the data, so the last one is left for keys
// 1..48 of a model that has labels but whose blocks are empty.
std::string TFlexButtons::NoLabelReason(int b) const {
    if (HoldsLabel(b)) return {};
    const std::string key = "key " + std::to_string(b) + " has no label on this PBX";
    if (!HasUpperBlocks(Model())) return key + " (this model stores no key labels)";
    if (b > LabelledKeys) return key + " (labels are held for keys 1 to 48)";
    return key + " (the labels were not read from the PBX)";
}

void TFlexButtons::SetButtonInSlot(int slot, int b, const TFBFbinData& rec) {
    CheckButton("extension slot " + std::to_string(slot), slot, b);
    WriteButton(slot, b, rec);
}

// Whatever part of the key the blocks hold is read: a record past a block's
// end reads as nothing stored, a label past its end as empty, so one short
// block (a failed read of the upper blocks, a damaged programme) leaves the
// other keys readable.
void TFlexButtons::ReadButton(int i, int b, TFBFbinData& rec) const {
    bool upper = HasUpperBlocks(Model());
    // Cleared first because the branches below fill only what the key has: key 60 brings no label,
    // and on model 0 key 10 brings only its record.
    rec.Clear();
    // Offsets count from 0 but GetFlexFunc counts from 1, hence the + 1 here and in the other
    // calls.
    if (b <= LowerKeys)
        GetFlexFunc(HeldBlock(*this, 0), RecordOffset(i, b) + 1, rec.FuncCode, rec.Ext1, rec.Ext2, rec.ParamW, rec.ParamB);
    if (upper) {
        if (b > LowerKeys)
            GetFlexFunc(HeldBlock(*this, 1), RecordOffset(i, b) + 1, rec.FuncCode, rec.Ext1, rec.Ext2, rec.ParamW,
                        rec.ParamB);
        if (b <= LabelledKeys) rec.BtnLabel = ReadCountedText(HeldBlock(*this, 2), LabelOffset(i, b) + 1, 15);
    }
    // Reached only when both numbers decoded; on EFlexFuncDecode the code and parameters are
    // already filled, but the label and this flag are not. A record past the block's end has code
    // 0 and so counts as locked.
    rec.Locked = rec.FuncCode == 255 || rec.FuncCode <= 0;
}

void TFlexButtons::WriteButton(int i, int b, const TFBFbinData& rec) {
    bool upper = HasUpperBlocks(Model());
    // SetFlexFunc encodes the record before it stores it: a number that cannot
    // be encoded changes nothing (and then the label is not stored either).
    int keyBlock = b <= LowerKeys ? 0 : 1;
    if (b <= LowerKeys || upper)
        SetFlexFunc(BlockToChange(keyBlock), RecordOffset(i, b) + 1, rec.FuncCode, rec.Ext1, rec.Ext2, rec.ParamW,
                    rec.ParamB);
    // Follows the record, so key 40 changes blocks 1 and 2, and key 10 changes blocks 0 and 2.
    if (upper && b <= LabelledKeys) StoreCountedText(BlockToChange(2), rec.BtnLabel, LabelOffset(i, b) + 1, RecSize, 15);
}

void TFlexButtons::GetFlexFunc(const ByteString& block, int p, int& code, std::string& ext1, std::string& ext2,
                               int& paramW, int& paramB) const {
    // RecordOffset's -1 arrives here as 0 once the caller has added 1, and is refused.
    if (p < 1) throw std::runtime_error(Format("GetFlexFunc: no record at shift=%d", p));
    // The record's bytes; those past the block's end read as "no number".
    size_t at = static_cast<size_t>(p - 1);
    ByteString rec = at < block.size() ? block.substr(at, RecSize) : ByteString();
    // The length is taken before the padding, so that a code or parameter that was cut off reads
    // as 0 and not as 255 or 65535.
    size_t held = rec.size();
    rec.resize(RecSize, static_cast<char>(0xFF));
    code = held > 0 ? ByteAt(rec, 0) : 0;
    paramB = held > 1 ? ByteAt(rec, 1) : 0;
    // High byte first: 01 2C reads as 300. Both bytes must be held, otherwise the parameter is 0.
    paramW = held > 3 ? ByteAt(rec, 2) * 256 + ByteAt(rec, 3) : 0;
    ext1.clear();
    ext2.clear();
    // The first byte alone marks "no number". The first reference is decoded before the second, so
    // when both are bad the exception names the first.
    if (ByteAt(rec, 4) != RefNone && !DecodeNumberRef(rec.substr(4, 4), &Extensions(), Flex(), ext1))
        throw EFlexFuncDecode(Format("GetFlexFunc:Ext1, shift=%d", p), 1);
    if (ByteAt(rec, 8) != RefNone && !DecodeNumberRef(rec.substr(8, 4), &Extensions(), Flex(), ext2))
        throw EFlexFuncDecode(Format("GetFlexFunc:Ext2, shift=%d", p), 2);
}

std::string EFlexFuncDecode::Reason() const {
    return std::string(Which == 1 ? "its first" : "its second") +
           " number cannot be decoded (it refers to no number the numbering plan or the extension table holds)";
}

// Tries the bytes already held, then the direct form, then a reference to the extension's record.
// False means that none of them can express the number.
bool TFlexButtons::EncodeKeyNumber(const std::string& number, const ByteString& current, ByteString& ref) const {
    // A number the record holds already, in either form, keeps its bytes.
    std::string held;
    if (current.size() == NumberRefSize && ByteAt(current, 0) != RefNone &&
        DecodeNumberRef(current, &Extensions(), Flex(), held) && held == number) {
        ref = current;
        return true;
    }
    if (EncodeNumberDirect(number, Flex(), ref)) return true;
    // The direct form holds two trailing digits; an extension with more is
    // stored as a reference to its record, as the PBX itself stores it.
    return EncodeExtensionRef(number, Extensions(), Flex(), ref);
}

void TFlexButtons::SetFlexFunc(ByteString& block, int p, int code, const std::string& ext1, const std::string& ext2,
                               int paramW, int paramB) const {
    // The test p < 1 comes first because a negative p - 1 would wrap when cast. In a block of 576
    // bytes p = 561 is the last that fits, as 560 + 16 = 576.
    if (p < 1 || static_cast<size_t>(p - 1) + RecSize > block.size())
        throw std::runtime_error("SetFlexFunc: the record at shift=" + std::to_string(p) + " lies beyond the block (" +
                                 std::to_string(block.size()) + " bytes)");
    // Comes after the bounds test, so a bad position throws even with code -1.
    if (code == -1) return;
    // All changes go into this copy, and the block is touched only by the last statement, so a
    // number that fails to encode leaves it whole. Bytes 12 to 15 pass through unchanged.
    ByteString rec = block.substr(static_cast<size_t>(p - 1), RecSize);
    rec[0] = static_cast<char>(code & 0xFF);
    rec[1] = static_cast<char>(paramB & 0xFF);
    // PutBEWord takes a 1-based position: 3 means bytes 2 and 3, where GetFlexFunc reads the word.
    PutBEWord(rec, 3, static_cast<uint16_t>(paramW & 0xFFFF));
    ByteString ref;
    // An empty number leaves the four reference bytes as they were; it does not write "no number".
    if (!ext1.empty()) {
        if (!EncodeKeyNumber(ext1, rec.substr(4, 4), ref))
            throw std::runtime_error(Format("SetFlexFunc:Ext1=%s, shift=%d", ext1, p));
        rec.replace(4, 4, ref);
    }
    if (!ext2.empty()) {
        // "SDN" keys point to the extension record itself.
        if (code == 8) {
            if (!EncodeExtensionRef(ext2, Extensions(), Flex(), ref))
                throw std::runtime_error(Format("SetFlexFunc:11-Ext2=%s, shift=%d", ext2, p));
        } else if (!EncodeKeyNumber(ext2, rec.substr(8, 4), ref)) {
            throw std::runtime_error(Format("SetFlexFunc:00-Ext2=%s, shift=%d", ext2, p));
        }
        rec.replace(8, 4, ref);
    }
    block.replace(static_cast<size_t>(p - 1), RecSize, rec);
}

// Uses the model's count and not ExtCount, which follows the last read. Model 4 gives 304 * 576 +
// 2 * 304 * 768 = 642048 bytes; models without upper blocks count block 0 alone.
int64_t TFlexButtons::ExpectedReadBytes() const {
    const int64_t slots = ModelExtCount(Model());
    return slots * SlotSize + (HasUpperBlocks(Model()) ? 2 * slots * UpperSlotSize : 0);
}

}  // namespace pbx
