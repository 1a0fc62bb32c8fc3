/*
 * Decides whether a programme file fits a PBX, first by the lengths of its blocks, then by model
 * and identity. LengthRules lists what each table block must hold on a model, and
 * BlockLengthProblem walks that list and reports the first misfit. LoadProgrammeForPbx throws on
 * such a misfit, while ProgrammeModelRefusal and CompareIdentity hand their findings back as text,
 * leaving the decision to the caller.
 */
#include "programme/programme_checks.h"

#include <map>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/circular_pointer.h"
#include "programme/programme_tables.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/printable_text.h"
#include "tables/record_transfers.h"

namespace pbx {

namespace {

// What one table block must hold on a model.
struct TLengthRule {
    // The name also groups blocks: those listed under one name with Records 0 must agree in their
    // number of records.
    std::string Table;
    ByteString Id;
    int RecordSize;
    int Records;  // exactly this many; 0: any number, at least one
};

// Record-addressed tables (models 0 and 1) are read record for record: their
// blocks hold exactly the records asked for. Whole blocks hold what the PBX has.
std::vector<TLengthRule> LengthRules(int model) {
    const bool records = model <= 1;
    // The COS records sit at another address on the record-addressed models, so the block looked
    // for in the file depends on the model too.
    const ByteString cos = records ? TMainExtParameters::CosAddressSmall : TMainExtParameters::CosAddressLarge;
    std::vector<TLengthRule> rules = {
        {"Flex numbering", BlockIdOf(TFlexNumber::PlanAddress), 8, 64},
        {"Flex numbering", BlockIdOf(TFlexNumber::FeatureAddress), 8, 128},
        {"Extensions", BlockIdOf(TMainExtParameters::MainAddress), 80, records ? 304 : 0},
        {"Extensions", BlockIdOf(cos), 16, records ? 304 : 0},
        {"Speed dials", BlockIdOf(TSpeedDials::Address), TSpeedDials::RecSize, TSpeedDials::EntryCount},
        {"ICD groups", BlockIdOf(TICDgroups::Address), TICDgroups::RecSize, model == 5 || model == 6 ? 128 : 64},
        {"Dial strings", BlockIdOf(TDialStrings::Address), TDialStrings::RecSize,
         records ? TDialStrings::ModelSlotCount(model) : 0},
        {"NDSS key table", BlockIdOf(TNDSSkeyTable::Address), TNDSSkeyTable::RecSize, TNDSSkeyTable::RecCount},
        {"Flex buttons", TFlexButtons::BlockId, TFlexButtons::SlotSize, records ? TFlexButtons::ModelExtCount(model) : 0},
    };
    // With the upper blocks present, three blocks share the name "Flex buttons" and are held to
    // one count of key slots.
    if (TFlexButtons::HasUpperBlocks(model)) {
        rules.push_back({"Flex buttons", TFlexButtons::UpperBlockId, TFlexButtons::UpperSlotSize, 0});
        rules.push_back({"Flex buttons", TFlexButtons::LabelBlockId, TFlexButtons::UpperSlotSize, 0});
    }
    return rules;
}

std::string Plural(std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

}  // namespace

std::string BlockLengthProblem(const TProgrammeFile& file) {
    // A model outside 0 to 6 has no length rules, so such a file gets no complaint here; a
    // negative model is met by ProgrammeModelRefusal.
    if (file.Model < 0 || file.Model > 6) return {};
    // The blocks of one table whose size the PBX decides hold one record per
    // extension (or slot) each.
    std::map<std::string, std::pair<std::size_t, std::string>> counts;
    for (const TLengthRule& rule : LengthRules(file.Model)) {
        const ByteString* image = file.Find(rule.Id);
        const std::string block = "block " + BlockIdText(rule.Id) + " (" + rule.Table + ")";
        if (image == nullptr) return "the file holds no block " + BlockIdText(rule.Id) + " of the table " + rule.Table;
        const std::size_t size = image->size(), record = static_cast<std::size_t>(rule.RecordSize);
        const std::string holds = block + " holds " + Plural(size, "byte");
        if (rule.Records > 0) {
            // On model 0 the main block of the extensions must hold 304 records of 80 bytes, which
            // is 24320 bytes; one byte more or less is reported.
            const std::size_t wanted = record * static_cast<std::size_t>(rule.Records);
            if (size != wanted)
                return holds + "; on the " + PbxModelText(file.Model) + " it holds " +
                       Plural(static_cast<std::size_t>(rule.Records), "record") + " of " + std::to_string(record) +
                       " bytes (" + std::to_string(wanted) + " bytes)";
        } else if (size == 0 || size % record != 0) {
            return holds + ": not whole records of " + std::to_string(record) + " bytes";
        }
        if (rule.Records > 0) continue;
        const std::size_t n = size / record;
        // emplace leaves an existing entry alone, so the first block of a table sets the count and
        // later ones are measured against it. On model 3, 24320 bytes of 80-byte extension records
        // give 304; a COS block of 4800 bytes gives 300 records of 16 bytes, and the two are
        // reported as not belonging together.
        auto [seen, fresh] = counts.emplace(rule.Table, std::make_pair(n, block));
        if (!fresh && seen->second.first != n)
            return holds + " (" + Plural(n, "record") + "), but " + seen->second.second + " holds " +
                   Plural(seen->second.first, "record") + ": they belong together";
    }
    return {};
}

TProgrammeFile LoadProgrammeForPbx(const std::string& path, int model) {
    TProgrammeFile file = LoadProgrammeFile(path);
    // The lengths are checked only for a file of the PBX's own model; one of another model is
    // returned unchecked, so a caller that needs equal models must ask ProgrammeModelRefusal as
    // well.
    if (file.Model == model)
        if (const std::string problem = BlockLengthProblem(file); !problem.empty())
            throw EProgrammeFileError(path + ": " + problem + "; the file does not fit its model");
    return file;
}

std::string ProgrammeModelRefusal(const TProgrammeFile& file, const std::string& where, int model) {
    if (file.Model == model) return "";
    // Tested after equality, because a file without a model needs its own wording: there is no
    // model name to show.
    if (file.Model < 0) return where + ": the file names no PBX model, so it cannot be checked against the PBX";
    return where + ": the file holds a programme of the " + PbxModelText(file.Model) + ", but the PBX is a " +
           PbxModelText(model) + "; a programme fits only its own model";
}

TIdentityCheck CompareIdentity(const TProgrammeFile& file, const std::string& where, const TKXTDAcomm& comm) {
    TIdentityCheck check;
    const std::string pbxType = comm.PbxTypeReply.empty() ? "none" : HexDump(comm.PbxTypeReply);
    const std::string fileType = file.PbxTypeReply.empty() ? "none" : HexDump(file.PbxTypeReply);
    // A missing reply on either side, or on both, is a refusal rather than a match: two empty
    // replies are equal but prove nothing.
    if (file.PbxTypeReply.empty() || comm.PbxTypeReply.empty()) {
        check.Refusal = "the PBX type reply cannot be compared (the PBX's: " + pbxType + "; " + where + ": " + fileType +
                        "), so it is not known that the file was read from this PBX";
    } else if (file.PbxTypeReply != comm.PbxTypeReply) {
        check.Refusal = "the PBX answers its type query with " + pbxType + ", but " + where +
                        " was read from a PBX that answered " + fileType + ": it is another PBX";
    }
    // Compared whatever the type replies gave, so a refused file can carry the firmware warning
    // too.
    if (file.FirmwareText != comm.FirmwareText)
        check.Warnings.push_back("the PBX's firmware is \"" + PbxBytesForTerminal(comm.FirmwareText) + "\", but " +
                                 where + " was read from firmware \"" + PbxBytesForTerminal(file.FirmwareText) + "\"");
    return check;
}

}  // namespace pbx
