/*
 * Decides whether a request from the PC suits the tables of a given PBX model. ModelEntries builds
 * the model's list of blocks, FindModelBlock searches it, and the two misfit functions turn a
 * mismatch into a message, an empty string meaning that the request fits. Both first let through
 * ids that are in no model's tables, so only table blocks are held to the model's layout. No state
 * is kept; the list is built anew for each lookup.
 */
#include "simulator/model_blocks.h"

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/message_codec.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/record_transfers.h"

namespace pbx {

namespace {

// Record sizes and counts of the tables whose classes keep them per instance.
constexpr int kNumberingRecord = 8, kPlanEntries = 64, kFeatureNumbers = 128;
constexpr int kExtensionRecord = 80, kCosRecord = 16, kRecordExtensions = 304;

struct TEntry {
    ByteString Id;
    TModelBlock Block;
};

// Models 0 and 1 reach every table by record; the others reach the large
// tables as whole blocks and the small ones (numbering, classes of service,
// ICD groups) by record.
std::vector<TEntry> ModelEntries(int model) {
    const bool records = model <= 1;
    const auto record = [](int size, int count) { return TModelBlock{false, size, count}; };
    // A whole block carries 0 for size and count; RecordRequestMisfit returns on Whole before it
    // would read them.
    const auto large = [records](int size, int count) { return records ? TModelBlock{false, size, count} : TModelBlock{true, 0, 0}; };
    std::vector<TEntry> entries = {
        {BlockIdOf(TFlexNumber::PlanAddress), record(kNumberingRecord, kPlanEntries)},
        {BlockIdOf(TFlexNumber::FeatureAddress), record(kNumberingRecord, kFeatureNumbers)},
        {BlockIdOf(TMainExtParameters::MainAddress), large(kExtensionRecord, kRecordExtensions)},
        // The classes of service follow the extensions: as many records as the PBX holds on the large models.
        {BlockIdOf(TMainExtParameters::CosAddressSmall), record(kCosRecord, records ? kRecordExtensions : 0)},
        {BlockIdOf(TSpeedDials::Address), large(TSpeedDials::RecSize, TSpeedDials::EntryCount)},
        {BlockIdOf(TICDgroups::Address), record(TICDgroups::RecSize, model == 5 || model == 6 ? 128 : 64)},
        {BlockIdOf(TDialStrings::Address), large(TDialStrings::RecSize, TDialStrings::ModelSlotCount(model))},
        {BlockIdOf(TNDSSkeyTable::Address), large(TNDSSkeyTable::RecSize, TNDSSkeyTable::RecCount)},
        {TFlexButtons::BlockId, large(TFlexButtons::SlotSize, TFlexButtons::ModelExtCount(model))},
    };
    if (TFlexButtons::HasUpperBlocks(model)) {
        entries.push_back({TFlexButtons::UpperBlockId, TModelBlock{true, 0, 0}});
        entries.push_back({TFlexButtons::LabelBlockId, TModelBlock{true, 0, 0}});
    }
    return entries;
}

}  // namespace

bool FindModelBlock(int model, const ByteString& id, TModelBlock& block) {
    // block is written only on a match, so a caller must not rely on it after false.
    for (const TEntry& entry : ModelEntries(model))
        if (entry.Id == id) {
            block = entry.Block;
            return true;
        }
    return false;
}

bool IsTableBlockId(const ByteString& id) {
    TModelBlock block;
    // 6 is the highest model searched. An id held only by a higher model would count as no table
    // here and pass both misfit checks unexamined.
    for (int model = 0; model <= 6; ++model)
        if (FindModelBlock(model, id, block)) return true;
    return false;
}

std::string RecordRequestMisfit(int model, const ByteString& id, std::size_t first, std::size_t count, std::size_t size,
                                std::size_t imageSize) {
    if (!IsTableBlockId(id)) return {};
    TModelBlock block;
    const std::string where = "block " + BlockIdText(id);
    if (!FindModelBlock(model, id, block)) return where + " is no table of this model";
    if (block.Whole) return where + " is reached as a whole block on this model, not by record";
    if (size != static_cast<std::size_t>(block.RecordSize))
        return where + " holds records of " + std::to_string(block.RecordSize) + " bytes, not " + std::to_string(size);
    // A RecordCount of 0 takes the number from the image: 100 bytes of 16-byte classes of service
    // are 6 full records, the rest ignored. The size test above must come first, as it keeps a
    // size of 0 out of this division.
    const std::size_t records = block.RecordCount > 0 ? static_cast<std::size_t>(block.RecordCount) : imageSize / size;
    // first + count is one past the last record: with 6 records, a request for 2 from record 4
    // fits, while 3 from record 4 is reported as records 4 to 6.
    if (first + count > records)
        return "records " + std::to_string(first) + " to " + std::to_string(first + count - 1) + " lie beyond the " +
               std::to_string(records) + " records of " + where;
    return {};
}

std::string WholeRequestMisfit(int model, const ByteString& id) {
    if (!IsTableBlockId(id)) return {};
    TModelBlock block;
    const std::string where = "block " + BlockIdText(id);
    if (!FindModelBlock(model, id, block)) return where + " is no table of this model";
    if (!block.Whole) return where + " is reached by record on this model, not as a whole block";
    return {};
}

}  // namespace pbx
