#pragma once
// The seven tables of the read-all list as a programme file keeps them: which
// block of which table lives under which PBX block id on a model, and the
// tables filled from a file without any PBX.
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "programme/programme_file.h"
#include "protocol/CommKXTDA.h"
#include "tables/table_registry.h"

namespace pbx {

struct TTableBlock {
    int Index;     // the table's block index
    ByteString Id; // the PBX block id
};

struct TProgrammeTable {
    std::string Name;  // "Extensions", as the read-all progress names it
    TPbxBaseData* Table;
    std::vector<TTableBlock> Blocks;
};

// The tables of the registry in read-all order, with the blocks each holds on
// the model (the flexible keys have three blocks on models 4 to 6, one else).
std::vector<TProgrammeTable> ProgrammeTables(const TTableRegistry& registry, int model);

// "KX-TDE600 (model 5)"; "no model" outside 0..6.
std::string PbxModelText(int model);

// Sets the record counts a read derives from the blocks (extensions, dial
// strings, ICD groups, key slots) from the blocks the table holds.
void AdoptCounts(TPbxBaseData& table);

// The table names a user may give (--tables), in read-all order.
std::vector<std::string> ProgrammeTableNames();
// A name the user typed ("extensions", "Speed dials", "keys") as one of
// ProgrammeTableNames(); empty when it names no table.
std::string FindProgrammeTable(const std::string& typed);

// "Saved the programme of the KX-TDE600 (model 5) (40 blocks, 123456 bytes) to F".
std::string BackupSummary(const TProgrammeFile& file, const std::string& path);

// Copies every table block into file.Blocks (after a successful read-all).
void StoreTables(const std::vector<TProgrammeTable>& tables, TProgrammeFile& file);
// The programme of the PBX the object is logged in to, from the tables read:
// its model, identity replies, the time now, this program, every table block.
TProgrammeFile CaptureProgramme(const TKXTDAcomm& comm, const TTableRegistry& registry);
// Whether the table's blocks equal the file's.
bool TableMatchesFile(const TProgrammeTable& table, const TProgrammeFile& file);
// Puts the file's blocks into the table as a read would leave them (record
// counts follow the block sizes). Throws EProgrammeFileError naming the
// block the file lacks.
void LoadTableFromFile(const TProgrammeTable& table, const TProgrammeFile& file, const std::string& where);

// The seven tables filled from a programme file, without a PBX: for comparing
// programmes and for showing what a file holds.
class TOfflineProgramme {
public:
    // Takes the table blocks out of the file (copy it to keep them). Throws
    // EProgrammeFileError when the file lacks a block of the model's tables.
    TOfflineProgramme(TProgrammeFile file, const std::string& where);
    TOfflineProgramme(const TOfflineProgramme&) = delete;
    TOfflineProgramme& operator=(const TOfflineProgramme&) = delete;

    int Model() const { return Comm.PbxModel; }
    TTableRegistry& Registry() { return Tables; }

private:
    TKXTDAcomm Comm;
    TTableRegistry Tables;
    std::unique_ptr<TRAlist> List;
};

}  // namespace pbx
