#pragma once
// Whether the PBX just read holds the tables of the model the user named. The
// PBX's type reply cannot say it (its meaning per model is not known), and a
// PBX of another model whose password is coded alike accepts the login; what
// the PBX holds can: it refuses a table the model reads the other way, or
// records beyond its own tables, and its blocks have the model's lengths.
#include <string>

#include "programme/programme_file.h"
#include "tables/table_registry.h"

namespace pbx {

class TKXTDAcomm;

// After a read of the tables in read-all order that went well up to
// `failedTable` (its name, "ICD groups"; empty when every table was read):
// what shows that the PBX does not hold the tables of comm.PbxModel ("block
// 43080100 (Flex buttons) holds 304 key slots, the model has 1352"), or empty
// when nothing does. A read that failed for another reason (no reply, a
// damaged frame, a stop) proves nothing and gives empty. When every table was
// read, asks the PBX for one key slot past the model's last where a PBX of
// another model would have answered every request alike.
std::string ModelMisfit(TKXTDAcomm& comm, const TTableRegistry& registry, const std::string& failedTable);

// Why the programme file cannot go to (or be compared with) the PBX read into
// `registry`: a table block of the file has another length than the PBX's
// ("F: block 43080100 (Flex buttons) holds 175104 bytes, the PBX's 774144: the
// programme is of another kind of PBX"); empty when every length agrees.
std::string FileLengthMisfit(const TProgrammeFile& file, const std::string& where, const TTableRegistry& registry,
                             int model);

// "the PBX does not hold the tables of KX-TDA30 (model 0): is the model right?"
std::string WrongModelText(int model);

}  // namespace pbx
