// PBX programmes damaged at random, read by the seven tables and shown by
// every view: a PBX (or a line) that delivers garbage must give errors, never
// a crash, a hang or memory misuse.
//
// The programme is the simulator's generated one for a model; the input picks
// the model and edits its blocks before they are served from memory.
// Input: 1 byte model, then edits of [block 1][offset 3][length 1][bytes]; a
// length of 0 cuts the block at the offset.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "workbook/workbook.h"

using namespace pbx;

namespace {

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};

const std::map<ByteString, ByteString>& Programme(int model) {
    static std::map<int, std::map<ByteString, ByteString>> cache;
    auto found = cache.find(model);
    if (found == cache.end()) found = cache.emplace(model, MakeProgrammeBlocks(model, 1)).first;
    return found->second;
}

void ApplyEdits(std::map<ByteString, ByteString>& blocks, const uint8_t* data, size_t size) {
    std::vector<ByteString> ids;
    for (const auto& entry : blocks) ids.push_back(entry.first);
    size_t at = 0;
    while (at + 5 <= size && !ids.empty()) {
        ByteString& block = blocks[ids[data[at] % ids.size()]];
        const size_t offset = (size_t{data[at + 1]} << 16 | size_t{data[at + 2]} << 8 | data[at + 3]) %
                              (block.size() + 1);
        const size_t length = data[at + 4];
        at += 5;
        if (length == 0) {
            block.resize(offset);
            continue;
        }
        for (size_t i = 0; i < length && at < size; ++i, ++at) {
            if (offset + i < block.size()) block[offset + i] = static_cast<char>(data[at]);
            else block.push_back(static_cast<char>(data[at]));
        }
    }
}

// Every view of the tables, as the desktop program and pbxctl show them.
void ShowEverything(TTableRegistry& tables) {
    TMainExtDSlist extensions;
    extensions.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
    extensions.SaveToTable(*tables.ExtParameters, *tables.FlexNumber);
    TSpeedDialDSlist speedDials;
    speedDials.LoadFromTable(*tables.SpeedDials);
    speedDials.SaveToTable(*tables.SpeedDials);
    for (int i = 0; i < tables.DialStrings->SlotCount; ++i) (void)tables.DialStrings->GetDialString(i);
    for (int k = 0; k <= tables.NDSSkeyTable->KeyCount() + 1; ++k)
        if (tables.NDSSkeyTable->IsKeyUsed(k)) (void)tables.NDSSkeyTable->GetKeyNumber(k);

    TDoubleStringList list;
    FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, list);
    TFlexButtons& keys = *tables.FlexButtons;
    TWorksheet sheet("keys");
    // The first extensions are enough: every slot is decoded by the same code.
    const size_t shown = std::min<size_t>(list.Count(), 24);
    for (size_t e = 0; e < shown; ++e) {
        const int slot = keys.ExtensionSlot(list.Row(e)[0]);
        for (int b = 1; b <= keys.MaxButtons(); ++b) {
            try {
                TFlexBtn_VTRitem item(b, tables);
                item.LoadFromSlot(slot, keys);
                for (int i = 0; i < 3; ++i) {
                    TStringList choices;
                    item.FillPickList(choices, i + 1);
                    (void)item.GetEditKind(i + 1);
                }
                item.WriteToSheet(sheet, static_cast<uint32_t>(b));
            } catch (const std::exception&) {
                // A key that cannot be decoded is reported; the others are shown.
            }
        }
    }
    if (list.Count() >= 2) CopyButtons(tables, list.Row(0)[0], list.Row(1)[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int model = data[0] % 7;
    test::TFakeComm comm(model);
    comm.Store = Programme(model);
    ApplyEdits(comm.Store, data + 1, size - 1);
    TTableRegistry tables;
    TRAlist list(comm, tables);
    try {
        NoProgress progress;
        if (!list.ReadAll(progress)) return 0;
        ShowEverything(tables);
    } catch (const std::exception&) {
        // Refused with a message: what a damaged programme must give.
    }
    return 0;
}
