/*
 * Works on a programme file as if it were a connected PBX. Open loads and checks the file,
 * FillTables puts its blocks into the tables and marks them Read, and edits made there come back
 * as TUnsentEdits for Unsaved and Save. Opened stays the image that edits are laid over, while
 * SavedBlocks follows what was last written.
 */
#include "app/offline_programme.h"

#include "app/Read_all.h"
#include "programme/programme_checks.h"
#include "programme/programme_tables.h"
#include "protocol/CommKXTDA.h"

namespace pbx {

TOfflineSession TOfflineSession::Open(const std::string& path) {
    TOfflineSession session;
    session.Opened = LoadProgrammeFile(path);
    const TProgrammeFile& file = session.Opened;
    if (file.Model < 0 || file.Model > 6)
        throw EProgrammeFileError(path + ": the file names no PBX model (" + PbxModelText(file.Model) +
                                  "), so its tables cannot be shown; open a backup of a PBX");
    // Every table's blocks, before anything is replaced.
    const TTableRegistry none;
    // Only the block ids and table names are used here, so an empty registry is enough.
    for (const TProgrammeTable& t : ProgrammeTables(none, file.Model))
        for (const TTableBlock& b : t.Blocks)
            if (file.Find(b.Id) == nullptr)
                throw EProgrammeFileError(path + ": the file holds no block " + BlockIdText(b.Id) + " of the table " +
                                          t.Name + " of a " + PbxModelText(file.Model));
    if (const std::string problem = BlockLengthProblem(file); !problem.empty())
        throw EProgrammeFileError(path + ": " + problem);
    // The starting point for Unsaved: without edits the blocks compare equal.
    session.SavedBlocks = file.Blocks;
    session.FilePath = path;
    return session;
}

void FillTablesFromProgramme(const TProgrammeFile& programme, const std::string& where, TRAlist& list,
                             TKXTDAcomm& comm) {
    // Set before CreateTables, which hands comm to the new tables, so they find the programme's
    // model there.
    comm.PbxModel = programme.Model;
    list.CreateTables();
    for (const TProgrammeTable& t : ProgrammeTables(list.Registry(), programme.Model)) {
        LoadTableFromFile(t, programme, where);
        // Edits are told against the programme, as against what a PBX held.
        t.Table->RememberPbxImage(true);
    }
    TTableReadState read;
    // No transfer ran to set the states, and without Read MissingFor would list these tables as
    // not read.
    read.State = TReadState::Read;
    for (const auto& entry : list.Entries()) entry->ReadState = read;
}

void TOfflineSession::FillTables(TRAlist& list, TKXTDAcomm& comm) const {
    FillTablesFromProgramme(Opened, FilePath, list, comm);
}

TPbxIdentity TOfflineSession::Identity() const {
    TPbxIdentity identity;
    identity.Model = Opened.Model;
    identity.PbxTypeReply = Opened.PbxTypeReply;
    identity.FirmwareText = Opened.FirmwareText;
    return identity;
}

TProgrammeFile TOfflineSession::WithEdits(const TUnsentEdits& edits) const {
    // Edits go into a copy, so asking Unsaved or failing halfway leaves Opened as it was.
    TProgrammeFile file = Opened;
    for (const TTableEdits& table : edits.Tables)
        for (const TBlockEdits& block : table.Blocks) {
            auto found = file.Blocks.find(block.Id);
            if (found == file.Blocks.end())
                throw EProgrammeFileError(FilePath + ": the file holds no block " + BlockIdText(block.Id) + " of " +
                                          table.Table + " to store the edits in");
            ByteString& image = found->second;
            for (const TRecordEdit& record : block.Records) {
                // Records count from 0: record 2 of 32 bytes starts at byte 64, and a full record
                // there needs a block of at least 96 bytes. The message below counts from 1.
                const std::size_t at = static_cast<std::size_t>(record.Record) * static_cast<std::size_t>(block.RecordSize);
                if (at + record.Mine.size() > image.size())
                    throw EProgrammeFileError(table.Table + ": record " + std::to_string(record.Record + 1) +
                                              " lies past the end of block " + BlockIdText(block.Id) + " (" +
                                              std::to_string(image.size()) + " bytes) and cannot be stored");
                // Replaces as many bytes as it inserts, so the block keeps its length.
                image.replace(at, record.Mine.size(), record.Mine);
            }
        }
    file.Date = ProgrammeDateNow();
    return file;
}

// Compares the blocks alone, since WithEdits stamps a new date each time. An edit taken back after
// a save counts as unsaved, because the saved file still holds it.
bool TOfflineSession::Unsaved(const TUnsentEdits& edits) const { return WithEdits(edits).Blocks != SavedBlocks; }

void TOfflineSession::Save(const TUnsentEdits& edits, const std::string& path) {
    TProgrammeFile file = WithEdits(edits);
    SaveProgrammeFile(file, path);
    // Updated only once SaveProgrammeFile has returned: if it throws, the edits still count as
    // unsaved and the old path stays.
    SavedBlocks = std::move(file.Blocks);
    FilePath = path;
}

}  // namespace pbx
