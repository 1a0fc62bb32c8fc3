#include "programme/model_check.h"

#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_tables.h"
#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

namespace {

// What one block of a table holds on a model: records of RecordSize bytes,
// exactly Records of them (0: as many as the PBX holds, at least one).
struct TBlockRule {
    int RecordSize = 0;
    int Records = 0;
};

bool RecordAddressed(int model) { return model <= 1; }

// The rule of block `index` of the table named `name` on the model.
TBlockRule RuleOf(const std::string& name, int index, int model) {
    const bool records = RecordAddressed(model);
    if (name == "Flex numbering") return {8, index == 0 ? 64 : 128};
    if (name == "Extensions") return {index == 0 ? 80 : 16, records ? 304 : 0};
    if (name == "Speed dials") return {TSpeedDials::RecSize, TSpeedDials::EntryCount};
    if (name == "ICD groups") return {TICDgroups::RecSize, model == 5 || model == 6 ? 128 : 64};
    if (name == "Dial strings") return {TDialStrings::RecSize, records ? TDialStrings::ModelSlotCount(model) : 0};
    if (name == "NDSS key table") return {TNDSSkeyTable::RecSize, TNDSSkeyTable::RecCount};
    // The key slots are the model's extension slots, on every model.
    return {index == 0 ? TFlexButtons::SlotSize : TFlexButtons::UpperSlotSize, TFlexButtons::ModelExtCount(model)};
}

std::string LengthMisfit(const TProgrammeTable& t, int model) {
    std::size_t alike = 0;  // records of the table's first block, where the PBX decides the count
    for (const TTableBlock& b : t.Blocks) {
        const TBlockRule rule = RuleOf(t.Name, b.Index, model);
        const std::size_t size = t.Table->Blocks.at(static_cast<std::size_t>(b.Index)).size();
        const std::size_t record = static_cast<std::size_t>(rule.RecordSize);
        const std::string block = "block " + BlockIdText(b.Id) + " (" + t.Name + ") holds " + std::to_string(size) + " bytes";
        if (rule.Records > 0) {
            const std::size_t wanted = record * static_cast<std::size_t>(rule.Records);
            if (size != wanted)
                return block + ", the model's holds " + std::to_string(rule.Records) + " records of " +
                       std::to_string(record) + " bytes (" + std::to_string(wanted) + " bytes)";
            continue;
        }
        if (size == 0 || size % record != 0) return block + ": not whole records of " + std::to_string(record) + " bytes";
        if (alike == 0) alike = size / record;
        if (size / record != alike)
            return block + " (" + std::to_string(size / record) + " records), the table's other block " +
                   std::to_string(alike);
    }
    return {};
}

// Whether another model codes the password alike and reaches its keys by
// record too, with more key slots: a PBX of it answers every request of
// this model, so only a slot past this model's last tells them apart.
bool LargerTwinExists(int model) {
    const ByteString sample = Bytes({0x01, 0x5B, 0xFF});
    for (int other = 0; other <= 6; ++other)
        if (other != model && RecordAddressed(other) == RecordAddressed(model) &&
            CodePassword(sample, other) == CodePassword(sample, model) &&
            TFlexButtons::ModelExtCount(other) > TFlexButtons::ModelExtCount(model))
            return true;
    return false;
}

std::string ProbePastLastSlot(TKXTDAcomm& comm, int model) {
    if (!RecordAddressed(model) || !LargerTwinExists(model)) return {};
    const int past = TFlexButtons::ModelExtCount(model);
    ByteString data;
    // A PBX of the model has no such slot: it answers with no record.
    if (!comm.ReadBlock(TFlexButtons::Address, past, 1, TFlexButtons::SlotSize, data) || data.empty()) return {};
    return "the PBX holds key slot " + std::to_string(past + 1) + ", the model has " + std::to_string(past);
}

}  // namespace

std::string ModelMisfit(TKXTDAcomm& comm, const TTableRegistry& registry, const std::string& failedTable) {
    const int model = comm.PbxModel;
    if (model < 0 || model > 6) return {};
    for (const TProgrammeTable& t : ProgrammeTables(registry, model)) {
        if (t.Name != failedTable) {
            if (std::string misfit = LengthMisfit(t, model); !misfit.empty()) return misfit;
            continue;
        }
        // The failed table: a refusal says it; transfers that went well but
        // left blocks of other lengths say it; anything else says nothing.
        if (comm.LastError.rfind("the PBX refused", 0) == 0) return t.Name + ": " + comm.LastError;
        if (!comm.LastError.empty() || comm.Cancelled() || comm.LinkLost()) return {};
        return LengthMisfit(t, model);
    }
    return ProbePastLastSlot(comm, model);
}

std::string FileLengthMisfit(const TProgrammeFile& file, const std::string& where, const TTableRegistry& registry,
                             int model) {
    for (const TProgrammeTable& t : ProgrammeTables(registry, model))
        for (const TTableBlock& b : t.Blocks) {
            const ByteString* image = file.Find(b.Id);
            const std::size_t pbx = t.Table->Blocks.at(static_cast<std::size_t>(b.Index)).size();
            if (image == nullptr || image->size() == pbx) continue;
            return where + ": block " + BlockIdText(b.Id) + " (" + t.Name + ") holds " + std::to_string(image->size()) +
                   " bytes, the PBX's " + std::to_string(pbx) + ": the programme is of another kind of PBX";
        }
    return {};
}

std::string WrongModelText(int model) {
    return "the PBX does not hold the tables of " + PbxModelText(model) + ": is the model right?";
}

}  // namespace pbx
