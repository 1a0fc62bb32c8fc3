#pragma once
// The checks a programme file passes before it is written to a PBX or
// compared with one: its blocks have the lengths its model gives them, and the
// PBX it goes to is the one it was read from.
#include <string>
#include <vector>

#include "programme/programme_file.h"

namespace pbx {

class TKXTDAcomm;

// What is wrong with the lengths of the file's table blocks for its model, as
// a sentence naming the block and table ("block 250A0200 (Extensions) holds
// 24321 bytes: not whole records of 80 bytes"); empty when every block fits.
// Tables of fixed size on the model must hold exactly their records; the
// others whole records, at least one, and blocks of one table alike many.
std::string BlockLengthProblem(const TProgrammeFile& file);

// A programme file to compare with a PBX of the model: loaded, and, when it
// is of that model, its block lengths checked (a file of another model is
// compared byte for byte). Throws EProgrammeFileError naming the file.
TProgrammeFile LoadProgrammeForPbx(const std::string& path, int model);

// Why a programme of another model may not be compared with or written to a
// PBX of `model`, naming both ("F: the file holds a programme of the ..., but
// the PBX is a ...; a programme fits only its own model"); empty when the models agree.
std::string ProgrammeModelRefusal(const TProgrammeFile& file, const std::string& where, int model);

// The PBX's identity against the file's. A different PBX type reply means
// another PBX (or another kind of PBX whose password is coded alike): the file
// is refused unless the user says otherwise. Another firmware text is only a
// warning: the same PBX after an update.
struct TIdentityCheck {
    std::string Refusal;                // empty when the PBX is the file's
    std::vector<std::string> Warnings;  // e.g. the firmware differs
};
TIdentityCheck CompareIdentity(const TProgrammeFile& file, const std::string& where, const TKXTDAcomm& comm);

}  // namespace pbx
