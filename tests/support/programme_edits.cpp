/*
 * Makes programme files from generated blocks and edits them through the offline tables.
 */
#include "support/programme_edits.h"

#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_tables.h"
#include "simulator/programme_generator.h"

namespace pbx::test {

TProgrammeFile GeneratedProgramme(int model, uint32_t seed) {
    TProgrammeFile file;
    file.Model = model;
    for (auto& [id, image] : MakeProgrammeBlocks(model, seed)) file.Blocks[id] = image;
    return file;
}

TProgrammeFile EditedProgramme(const TProgrammeFile& from, const TProgrammeEdit& edit) {
    TOfflineProgramme p(from, "edited");
    edit(p.Registry());
    // Starting from a full copy keeps whatever StoreTables does not write; from itself is never
    // changed.
    TProgrammeFile out = from;
    StoreTables(ProgrammeTables(p.Registry(), from.Model), out);
    return out;
}

void SetProgrammeKey(TTableRegistry& r, int record, int key, const std::string& function, const std::string& param,
                     const char* label) {
    TFlexBtn_VTRitem item(key, r);
    // Loaded first, so the item starts from the key's present contents.
    item.LoadFromSlot(record, *r.FlexButtons);
    item.SetFunctionName(function);
    item.SetParam(0, param);
    if (label) item.SetLabel(label);
    // On an invalid key the assertion returns here, before anything is saved to the table.
    ASSERT_TRUE(item.IsValid()) << function << " " << param;
    item.SaveToSlot(record, *r.FlexButtons);
}

}  // namespace pbx::test
