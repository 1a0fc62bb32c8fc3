/*
 * Holds the numbering plan and the feature numbers as two blocks of 8-byte records, and matches
 * directory numbers against the plan. ReadBlocks must have filled both blocks before a lookup
 * finds something: until IsValid holds, the lookups answer with empty text or 0. SplitNumber
 * builds on FindPlan, which in turn tries the entries through LeadingDigits and AdditionalDigits.
 */
#include "tables/pbx_data_FlexibleNumbering.h"

#include "protocol/CommKXTDA.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/record_transfers.h"

namespace pbx {

const TPbxDataClass TFlexNumber::Class{"TFlexNumber", &CreateTable<TFlexNumber>};
const ByteString TFlexNumber::PlanAddress = Bytes({0x01, 0x12, 0x21, 0x03, 0x02, 0x00});
const ByteString TFlexNumber::FeatureAddress = Bytes({0x01, 0x02, 0x42, 0x01, 0x01, 0x01});

TFlexNumber::TFlexNumber(TKXTDAcomm& comm, TTableRegistry* registry) : TPbxBaseData(comm, registry) {
    EnsureBlockCount(2);
}

bool TFlexNumber::ReadBlocks() {
    EnsureBlockCount(2);  // a table whose blocks were cleared reads into fresh ones
    ByteString plan, features;
    // The last argument equals the record count, so the 64 entries (512 bytes) are asked for in
    // one transfer.
    bool ok = ReadRecords(Comm, PlanAddress, 0, PlanCount, RecSize, PlanCount, plan);
    if (ok) ok = ReadRecords(Comm, FeatureAddress, 0, FeatureCount, RecSize, FeatureCount, features);
    Blocks[0] = std::move(plan);
    Blocks[1] = std::move(features);
    return AfterRead(ok);
}

bool TFlexNumber::WriteToPBX() {
    if (!IsValid()) return RefuseWrite("the table was not read whole");
    return SendChanged({{0, PlanAddress, false, RecSize, PlanCount, PlanCount},
                        {1, FeatureAddress, false, RecSize, FeatureCount, FeatureCount}});
}

bool TFlexNumber::IsValid() const {
    return StoredBlock(*this, 0).size() == static_cast<size_t>(PlanCount * RecSize) &&
           StoredBlock(*this, 1).size() == static_cast<size_t>(FeatureCount * RecSize);
}

std::string TFlexNumber::LeadingDigits(int j) const {
    if (!IsValid() || j < 1 || j > PlanCount) return {};
    return ReadCountedText(HeldBlock(*this, 0), (j - 1) * RecSize + 1, 3);
}

int TFlexNumber::AdditionalDigits(int j) const {
    if (!IsValid() || j < 1 || j > PlanCount) return 0;
    const ByteString& b = HeldBlock(*this, 0);
    // The count sits in byte 4 of the record, behind the leading digits: entry 3 has it at 2 * 8 +
    // 4 = 20.
    size_t at = static_cast<size_t>((j - 1) * RecSize + 4);
    // IsValid judges the stored block, while HeldBlock may give an edit's working copy of another
    // size, hence the bound.
    return at < b.size() ? ByteAt(b, at) : 0;
}

std::string TFlexNumber::FeatureNumber(int k) const {
    if (!IsValid() || k < 0 || k >= FeatureCount) return {};
    return ReadCountedText(HeldBlock(*this, 1), k * RecSize + 1, 7);
}

int TFlexNumber::FindPlan(const std::string& number) const {
    if (!IsValid()) return 0;
    for (int j = 1; j <= PlanCount; ++j) {
        std::string p = LeadingDigits(j);
        // An unused entry must be skipped, since empty leading digits would begin every number.
        if (p.empty()) continue;
        // With leading "21" and two additional digits "2105" fits (2 + 2 = 4) and "210" does not.
        // Entry order decides when several fit.
        if (number.compare(0, p.size(), p) == 0 && p.size() + AdditionalDigits(j) == number.size()) return j;
    }
    return 0;
}

bool TFlexNumber::SplitNumber(const std::string& number, int& entry, std::string& trailing) const {
    entry = FindPlan(number);
    trailing.clear();
    if (entry == 0) return false;
    size_t n = static_cast<size_t>(AdditionalDigits(entry));
    // FindPlan matched the full length, so n cannot exceed number.size() and the subtraction
    // cannot wrap. No additional digits gives an empty trailing part.
    trailing = number.substr(number.size() - n).substr(0, 4);
    return true;
}

int64_t TFlexNumber::ExpectedReadBytes() const {
    // (64 + 128) * 8 = 1536 bytes.
    return int64_t{PlanCount + FeatureCount} * RecSize;
}

}  // namespace pbx
