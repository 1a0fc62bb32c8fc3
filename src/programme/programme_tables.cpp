/*
 * Ties seven tables of a registry to the PBX block ids they have on a model, and carries their
 * blocks between the tables and a programme file. ProgrammeTables builds that list, and capturing,
 * loading and the offline programme walk it, so a block added there takes part in all of them.
 * Loading goes in a fixed order: check that the file holds the blocks, put them in the tables,
 * then let AdoptCounts derive the record counts from the new sizes.
 */
#include "programme/programme_tables.h"

#include <cctype>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "settings/pbx_models.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/record_transfers.h"

namespace pbx {

namespace {

// The entries are picked by index in ProgrammeTables and FindProgrammeTable, so moving one here
// gives its name to another table.
const char* const kTableNames[] = {"Flex numbering", "Extensions", "Speed dials", "ICD groups",
                                   "Dial strings",   "NDSS key table", "Flex buttons"};

// Keeps letters and digits only, in lower case: "Speed dials" and "speed-dials" both become
// "speeddials". The casts to unsigned char matter because isalnum and tolower are undefined for
// negative char values.
std::string Folded(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

}  // namespace

void AdoptCounts(TPbxBaseData& table) {
    // The division drops a partial record at the end of block 0. A table of none of these four
    // types is left as it is.
    if (auto* ext = dynamic_cast<TMainExtParameters*>(&table))
        ext->ExtCount = static_cast<int>(ext->Blocks[0].size()) / ext->MainRecSize;
    else if (auto* strings = dynamic_cast<TDialStrings*>(&table))
        strings->SlotCount = static_cast<int>(strings->Blocks[0].size()) / TDialStrings::RecSize;
    else if (auto* groups = dynamic_cast<TICDgroups*>(&table))
        groups->GroupCount = static_cast<int>(groups->Blocks[0].size()) / TICDgroups::RecSize;
    else if (auto* keys = dynamic_cast<TFlexButtons*>(&table))
        keys->ExtCount = static_cast<int>(keys->Blocks[0].size()) / TFlexButtons::SlotSize;
}

std::vector<TProgrammeTable> ProgrammeTables(const TTableRegistry& r, int model) {
    // Only the COS block of the extensions moves with the model: up to model 1 it has the small
    // address, from model 2 on the large one.
    const ByteString cos = model <= 1 ? TMainExtParameters::CosAddressSmall : TMainExtParameters::CosAddressLarge;
    std::vector<TProgrammeTable> tables = {
        {kTableNames[0], r.FlexNumber, {{0, BlockIdOf(TFlexNumber::PlanAddress)}, {1, BlockIdOf(TFlexNumber::FeatureAddress)}}},
        {kTableNames[1], r.ExtParameters, {{0, BlockIdOf(TMainExtParameters::MainAddress)}, {1, BlockIdOf(cos)}}},
        {kTableNames[2], r.SpeedDials, {{0, BlockIdOf(TSpeedDials::Address)}}},
        {kTableNames[3], r.ICDgroups, {{0, BlockIdOf(TICDgroups::Address)}}},
        {kTableNames[4], r.DialStrings, {{0, BlockIdOf(TDialStrings::Address)}}},
        {kTableNames[5], r.NDSSkeyTable, {{0, BlockIdOf(TNDSSkeyTable::Address)}}},
        {kTableNames[6], r.FlexButtons, {{0, TFlexButtons::BlockId}}},
    };
    // The extra key blocks go to tables.back(), so the flexible keys must stay the last entry of
    // the list above.
    if (TFlexButtons::HasUpperBlocks(model)) {
        tables.back().Blocks.push_back({1, TFlexButtons::UpperBlockId});
        tables.back().Blocks.push_back({2, TFlexButtons::LabelBlockId});
    }
    return tables;
}

std::string PbxModelText(int model) {
    if (model < 0 || model > 6) return "no model";
    return std::string(PbxModelNames[static_cast<std::size_t>(model)]) + " (model " + std::to_string(model) + ")";
}

std::vector<std::string> ProgrammeTableNames() { return {std::begin(kTableNames), std::end(kTableNames)}; }

std::string FindProgrammeTable(const std::string& typed) {
    const std::string key = Folded(typed);
    // Input without a letter or digit, such as "--", folds to nothing and names no table.
    if (key.empty()) return {};
    // Short forms users type: "keys", "ndss", "numbering".
    if (key == "keys" || key == "flexkeys") return kTableNames[6];
    if (key == "ndss") return kTableNames[5];
    if (key == "numbering" || key == "flexnumbering") return kTableNames[0];
    // The whole folded name must match: "speeddials" finds "Speed dials", "speed" finds nothing.
    for (const char* name : kTableNames)
        if (Folded(name) == key) return name;
    return {};
}

std::string BackupSummary(const TProgrammeFile& file, const std::string& path) {
    std::size_t bytes = 0;
    for (const auto& [id, image] : file.Blocks) bytes += image.size();
    return "Saved the programme of the " + PbxModelText(file.Model) + " (" + std::to_string(file.Blocks.size()) +
           " blocks, " + std::to_string(bytes) + " bytes) to " + path;
}

void StoreTables(const std::vector<TProgrammeTable>& tables, TProgrammeFile& file) {
    // A block already in the file under the same id is replaced; other blocks of the file stay.
    for (const auto& t : tables)
        for (const auto& b : t.Blocks) file.Blocks[b.Id] = t.Table->Blocks.at(b.Index);
}

TProgrammeFile CaptureProgramme(const TKXTDAcomm& comm, const TTableRegistry& registry) {
    TProgrammeFile file;
    file.Model = comm.PbxModel;
    file.FirmwareText = comm.FirmwareText;
    file.PbxTypeReply = comm.PbxTypeReply;
    file.VersionReply = comm.VersionReply;
    file.Date = ProgrammeDateNow();
    file.Program = ProgrammeWriterName();
    // The model stored above decides which blocks are taken, so file.Model has to be set before
    // this call.
    StoreTables(ProgrammeTables(registry, file.Model), file);
    return file;
}

bool TableMatchesFile(const TProgrammeTable& t, const TProgrammeFile& file) {
    for (const auto& b : t.Blocks) {
        const ByteString* image = file.Find(b.Id);
        // A block the file lacks counts as a difference here, not as an error.
        if (image == nullptr || *image != t.Table->Blocks.at(b.Index)) return false;
    }
    return true;
}

namespace {

void CheckTableBlocks(const TProgrammeTable& t, const TProgrammeFile& file, const std::string& where) {
    for (const auto& b : t.Blocks)
        if (file.Find(b.Id) == nullptr)
            throw EProgrammeFileError(where + ": the file holds no block " + BlockIdText(b.Id) + " of the table " + t.Name);
}

}  // namespace

void LoadTableFromFile(const TProgrammeTable& t, const TProgrammeFile& file, const std::string& where) {
    // Checking every block first means a table is never left half filled, and Find below cannot
    // return null.
    CheckTableBlocks(t, file, where);
    for (const auto& b : t.Blocks) t.Table->Blocks.at(b.Index) = *file.Find(b.Id);
    AdoptCounts(*t.Table);
}

TOfflineProgramme::TOfflineProgramme(TProgrammeFile file, const std::string& where) {
    Comm.PbxModel = file.Model;
    // ProgrammeTables copies the table pointers out of the registry, so the list is built with the
    // registry before that call.
    List = std::make_unique<TRAlist>(Comm, Tables);
    const auto tables = ProgrammeTables(Tables, file.Model);
    // All tables are checked before the first block moves, so the lookup by id below finds an
    // entry each time instead of adding an empty one.
    for (const auto& t : tables) CheckTableBlocks(t, file, where);
    // A whole programme is megabytes: its blocks move into the tables.
    for (const auto& t : tables) {
        for (const auto& b : t.Blocks) t.Table->Blocks.at(b.Index) = std::move(file.Blocks[b.Id]);
        AdoptCounts(*t.Table);
    }
}

}  // namespace pbx
