/*
 * Keeps the extension table in two parallel blocks, 0 with number and name and 1 with the class of
 * service, both indexed by the same record number. ReadBlocks fills them and, on the larger
 * models, also sets ExtCount, on which IsValid, the accessors and the write all depend. Accessors
 * pass through CheckRecord first, then read or change the block that an edit currently sees.
 * Number accessors also need a valid TFlexNumber, so the numbering plan has to be read before
 * numbers can be decoded.
 */
#include "tables/pbx_data_ExtensionParams.h"

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/number_reference.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/record_transfers.h"
#include "tables/table_text.h"

namespace pbx {

const TPbxDataClass TMainExtParameters::Class{"TMainExtParameters", &CreateTable<TMainExtParameters>};
const ByteString TMainExtParameters::MainAddress = Bytes({0x02, 0x02, 0x25, 0x0A, 0x02, 0x00});
const ByteString TMainExtParameters::CosAddressSmall = Bytes({0x01, 0x02, 0x25, 0x0A, 0x01, 0x01});
const ByteString TMainExtParameters::CosAddressLarge = Bytes({0x02, 0x02, 0x25, 0x0A, 0x01, 0x01});

TMainExtParameters::TMainExtParameters(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {
    EnsureBlockCount(2);
}

bool TMainExtParameters::ReadBlocks() {
    EnsureBlockCount(2);  // a table whose blocks were cleared reads into fresh ones
    // Models 0 and 1 read a fixed count of records, the ExtCount already set; the others learn it
    // from the size of the main block.
    if (Model() <= 1) {
        ByteString main, cos;
        bool ok = ReadRecords(Comm, MainAddress, 0, ExtCount, MainRecSize, MaxRecordsPerTransfer(MainRecSize), main);
        if (ok)
            ok = ReadRecords(Comm, CosAddressSmall, 0, ExtCount, CosRecSize, MaxRecordsPerTransfer(CosRecSize), cos);
        // Stored even after a failed read, so that old records do not stay beside new ones and
        // IsValid judges what really arrived.
        Blocks[0] = std::move(main);
        Blocks[1] = std::move(cos);
        return AfterRead(ok);
    }
    ByteString main;
    bool ok = Comm.ReadWholeBlock(BlockIdOf(MainAddress), main);
    Blocks[0] = std::move(main);
    if (!ok) return AfterRead(false);
    // 24320 bytes give 304 records. The division drops a remainder, but IsValid below compares
    // full sizes and so rejects a block that ends inside a record.
    ExtCount = static_cast<int>(Blocks[0].size()) / MainRecSize;
    ByteString cos;
    ok = ReadRecords(Comm, CosAddressLarge, 0, ExtCount, CosRecSize, MaxRecordsPerTransfer(CosRecSize), cos);
    Blocks[1] = std::move(cos);
    return AfterRead(ok && IsValid());
}

bool TMainExtParameters::WriteToPBX() {
    // An image that does not match the record count would be sent short.
    if (!IsValid()) return RefuseWrite("the records do not match the extension count");
    // The class of service goes out record by record on all models; only the address differs.
    const TBlockSend cos{1, Model() <= 1 ? CosAddressSmall : CosAddressLarge, false, CosRecSize, ExtCount,
                         MaxRecordsPerTransfer(CosRecSize)};
    if (Model() <= 1)
        return SendChanged({{0, MainAddress, false, MainRecSize, ExtCount, MaxRecordsPerTransfer(MainRecSize)}, cos});
    // The main block is sent whole by its block id, the way ReadBlocks fetched it on these models.
    return SendChanged({{0, BlockIdOf(MainAddress), true, MainRecSize}, cos});
}

bool TMainExtParameters::IsValid() const {
    // The sign is tested first because a negative count cast to size_t would become huge. The
    // stored blocks are judged, not the working copy of an edit.
    return ExtCount >= 0 && StoredBlock(*this, 0).size() == static_cast<size_t>(ExtCount) * MainRecSize &&
           StoredBlock(*this, 1).size() == static_cast<size_t>(ExtCount) * CosRecSize;
}

int TMainExtParameters::CheckRecord(int i) const {
    if (!IsValid()) return erNotValid;
    if (i < 0 || i >= ExtCount) return erOutOfRange;
    // While editing, the working copy may still hold the blocks of before a read.
    size_t record = static_cast<size_t>(i) + 1;
    // Record 9 needs at least 800 bytes in block 0 and 160 in block 1.
    if (HeldBlock(*this, 0).size() < record * MainRecSize || HeldBlock(*this, 1).size() < record * CosRecSize)
        return erNotValid;
    return erDone;
}

int TMainExtParameters::GetExtNumber(const TFlexNumber& flex, int i, std::string& text) const {
    return ExtNumberAt(flex, i, text, true);
}

int TMainExtParameters::ExtNumberAt(const TFlexNumber& flex, int i, std::string& text, bool followReference) const {
    text.clear();
    if (!flex.IsValid()) return erNotValid;
    if (int r = CheckRecord(i); r != erDone) return r;
    ByteString ref = GetBlock(0).substr(static_cast<size_t>(i) * MainRecSize, NumberRefSize);
    // A slot without a number (FF FF FF FF) ends here as erNumber, not as success with an empty
    // text.
    return DecodeNumberRef(ref, this, flex, text, followReference) ? erDone : erNumber;
}

int TMainExtParameters::SetExtNumber(const TFlexNumber& flex, int i, const std::string& text) {
    if (!flex.IsValid()) return erNotValid;
    if (int r = CheckRecord(i); r != erDone) return r;
    ByteString ref;
    // Encoded before BlockToChange, so a refused number leaves the record untouched. Empty text
    // fits no plan entry and is refused too; this setter cannot clear a number.
    if (!EncodeNumberDirect(text, flex, ref)) return erNumber;
    BlockToChange(0).replace(static_cast<size_t>(i) * MainRecSize, NumberRefSize, ref);
    return erDone;
}

int TMainExtParameters::GetExtName(int i, std::string& text) const {
    text.clear();
    if (int r = CheckRecord(i); r != erDone) return r;
    // The name follows the 4-byte number reference. SetExtName uses the same start and the same
    // limit of 23, and the two must change together.
    text = ReadCountedText(GetBlock(0), i * MainRecSize + 4 + 1, 23);
    return erDone;
}

int TMainExtParameters::SetExtName(int i, const std::string& text) {
    if (int r = CheckRecord(i); r != erDone) return r;
    StoreCountedText(BlockToChange(0), text, i * MainRecSize + 4 + 1, 24, 23);
    return erDone;
}

int TMainExtParameters::GetCOS(int i, int& cos) const {
    cos = 0;
    if (int r = CheckRecord(i); r != erDone) return r;
    // Stored 0-based: byte 0 is class 1, byte 63 is class 64.
    cos = ByteAt(GetBlock(1), static_cast<size_t>(i) * CosRecSize) + 1;
    return erDone;
}

int TMainExtParameters::SetCOS(int i, int16_t cos) {
    if (int r = CheckRecord(i); r != erDone) return r;
    if (cos < 1 || cos > 64) return erOutOfRange;
    // Only the first byte of the 16-byte record changes; the others go back to the PBX as they
    // were read.
    BlockToChange(1)[static_cast<size_t>(i) * CosRecSize] = static_cast<char>(cos - 1);
    return erDone;
}

int TMainExtParameters::FindExtension(const TFlexNumber& flex, const std::string& text, int& index) const {
    index = -1;
    if (text.empty()) return erNumber;
    std::string number;
    for (int i = 0; i < ExtCount; ++i) {
        // GetExtNumber follows references, so a record that merely points to another one can match
        // as well; with duplicates the lowest index wins. Undecodable records are passed over.
        if (GetExtNumber(flex, i, number) == erDone && number == text) {
            index = i;
            return erDone;
        }
    }
    return erNumber;
}

int64_t TMainExtParameters::ExpectedReadBytes() const {
    // Models 2 to 6 take the count from the PBX's reply: it has one record per extension slot of the model.
    const int64_t count = Model() <= 1 ? ExtCount : TFlexButtons::ModelExtCount(Model());
    // 96 bytes per extension, so 304 extensions make 29184.
    return count * (MainRecSize + CosRecSize);
}

}  // namespace pbx
