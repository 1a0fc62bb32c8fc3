#pragma once
// The recovery file: the unsent edits of one PBX, written at every change, so
// that they survive a lost link, a closed program and a crash. One file per
// PBX (model and link place in its name) in the settings folder, never beside
// a workbook. It is a programme file (same magic, hash and atomic write) whose
// extra fields carry the identity and the edits:
//   "PLAC" the link place; "EDIT" one field per changed record: table name
//   length (1 byte) and name, block index (1), block id (4), record size (4),
//   base size (4), record (4), base hash (8), flags (1: bit 0 base unsure,
//   bit 1 base bytes follow), base bytes (record size, when flagged), mine
//   bytes (record size).
// Readers of programme files skip these fields; the file holds no table
// blocks (BLCK).
#include <optional>
#include <stdexcept>
#include <string>

#include "programme/unsent_edits.h"

namespace pbx {

class ERecoveryFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "pbxprog-recovery KX-TDE600 192.168.1.1-35300.pbxp": the file name of a
// PBX, from its model and link place (characters a file name cannot hold
// become "-").
std::string RecoveryFileName(int model, const std::string& place);
// The file in the settings folder (the folder of the settings file).
std::string RecoveryFilePath(const std::string& settingsFolder, int model, const std::string& place);

// Writes the edits (atomically: a failed write leaves the old file whole);
// removes the file when there are none. Throws ERecoveryFileError naming the
// file and why.
void WriteRecoveryFile(const std::string& path, const TUnsentEdits& edits);
// The edits of the file; nothing when there is no file. Throws
// ERecoveryFileError, naming the file and why, for a damaged file.
std::optional<TUnsentEdits> LoadRecoveryFile(const std::string& path);
// Why the file's edits cannot go to the PBX now connected ("the file is for
// another PBX: its PBX type reply differs"), empty when they can.
std::string RecoveryRefusal(const TUnsentEdits& fromFile, const TPbxIdentity& connected);
// Removes the file (no error when there is none). Throws ERecoveryFileError.
void RemoveRecoveryFile(const std::string& path);

}  // namespace pbx
