#pragma once
// A programme file worked on without a PBX: opened into the tables of the
// read-all list as a read would leave them, edited in the views, and saved
// with every byte the user did not change as the file held it (model,
// identity replies, program field, blocks of no table, fields of other kinds).
#include <map>
#include <string>

#include "programme/programme_file.h"
#include "programme/unsent_edits.h"

namespace pbx {

class TKXTDAcomm;
class TRAlist;


// Fresh tables of the list filled from a programme (a file, or a PBX as just
// read), marked read, with the programme as the image edits are told against.
// Sets the model of the object. Throws EProgrammeFileError naming `where` and
// the block it lacks.
void FillTablesFromProgramme(const TProgrammeFile& programme, const std::string& where, TRAlist& list,
                             TKXTDAcomm& comm);

class TOfflineSession {
public:
    // Loads and checks the file: it names a model, holds every block of the
    // model's tables, and each block holds whole records. Throws
    // EProgrammeFileError naming the file and what is wrong; nothing else is
    // touched then.
    static TOfflineSession Open(const std::string& path);

    // Fresh tables filled from the file, marked read, with the file as the
    // image the edits are told against. Sets the model of the object.
    void FillTables(TRAlist& list, TKXTDAcomm& comm) const;

    const std::string& Path() const { return FilePath; }
    int Model() const { return Opened.Model; }
    const TProgrammeFile& File() const { return Opened; }
    // The identity the edits are collected under (the file's model and replies).
    TPbxIdentity Identity() const;

    // The programme as the file held it with the edits (told against the file
    // as opened) put in, dated now. Throws EProgrammeFileError naming the
    // record an edit cannot be stored in.
    TProgrammeFile WithEdits(const TUnsentEdits& edits) const;
    // Whether the edits leave a programme other than the one last saved (or opened).
    bool Unsaved(const TUnsentEdits& edits) const;
    // Writes the programme with the edits to `path` (atomically); it becomes
    // the file worked on.
    void Save(const TUnsentEdits& edits, const std::string& path);

private:
    TProgrammeFile Opened;                         // as opened
    std::map<ByteString, ByteString> SavedBlocks;  // as last saved (or opened)
    std::string FilePath;
};

}  // namespace pbx
