#pragma once
// Programmes made for tests that compare, restore or send them: the generated
// programme of a model as a file, and copies of it with edits made through
// the library's tables, as a user's edits in the views leave them.
#include <cstdint>
#include <functional>
#include <string>

#include "programme/programme_file.h"
#include "tables/table_registry.h"

namespace pbx::test {

using TProgrammeEdit = std::function<void(TTableRegistry&)>;

// MakeProgrammeBlocks(model, seed) as a programme file of the model.
TProgrammeFile GeneratedProgramme(int model, uint32_t seed);

// The programme with the edit made to its tables.
TProgrammeFile EditedProgramme(const TProgrammeFile& from, const TProgrammeEdit& edit);

// Key `key` of extension record `record`: the function with its first parameter, and the label when given.
void SetProgrammeKey(TTableRegistry& r, int record, int key, const std::string& function, const std::string& param,
                     const char* label = nullptr);

}  // namespace pbx::test
