/*
 * Copies the keys of one extension to others while keeping count of how many keys refer to each
 * dial string slot. The public functions take that count from the whole keys table once, and
 * CopyWithReferences updates it key by key, so a slot is emptied only when its last key is
 * overwritten. A list of targets is checked in full before the first key changes.
 */
#include "flexbuttons/copy_buttons.h"

#include <map>
#include <stdexcept>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/pbx_data_FlexBtns_formater.h"
#include "link/byte_string.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

namespace {

TFlexButtons& KeysOf(TTableRegistry& tables) {
    if (!tables.FlexButtons) throw std::runtime_error("CopyButtons: the flexible keys table is not available");
    return *tables.FlexButtons;
}

// The extension's slot in the keys table (its position in the extension table).
int ExtensionSlot(const TTableRegistry& tables, const std::string& number) {
    // Stays -1 only until FindExtension succeeds; a missing table is reported like an unknown
    // number.
    int index = -1;
    if (!tables.ExtParameters || !tables.FlexNumber ||
        tables.ExtParameters->FindExtension(*tables.FlexNumber, number, index) != erDone)
        throw std::runtime_error("CopyButtons: \"" + number + "\" is no extension");
    return index;
}

// refs must match the keys table on entry and is kept matching on every path, so one map can serve
// several targets. An exception stops the copy at the failing key; keys already copied stay
// copied.
void CopyWithReferences(TTableRegistry& tables, const std::string& source, const std::string& target,
                        std::map<int, int>& refs) {
    TFlexButtons& keys = KeysOf(tables);
    // Called for its check alone: an unknown source must throw before any target key is touched.
    ExtensionSlot(tables, source);
    int targetSlot = ExtensionSlot(tables, target);
    TFBFbinData src, dst;
    for (int b = 1; b <= keys.MaxButtons(); ++b) {
        src.BtnNumber = b;
        keys.GetButton(source, b, src);
        dst.Assign(src);

        // The slot the overwritten key held goes back to the dial strings
        // table unless another key still refers to it.
        int oldSlot = DialStringSlotOfKey(keys, targetSlot, b);
        std::string oldText;
        bool freed = false;
        // If keys 2 and 5 of the target share slot 7, key 2 lowers the count from 2 to 1 and the
        // string stays; key 5 lowers it to 0 and the slot is emptied. The text is saved first for
        // the undo below.
        if (oldSlot >= 0 && --refs[oldSlot] == 0 && tables.DialStrings) {
            oldText = tables.DialStrings->GetDialString(oldSlot);
            tables.DialStrings->ClearDialString(oldSlot);
            freed = true;
        }
        try {
            // A code outside the catalogue has no formatter, so such a key is stored as the plain
            // copy.
            if (const TFlexBtnFunction* function = FindFunctionByCode(src.FuncCode))
                MakeFormatter(*function, tables)->CloneButton(dst);
            keys.SetButton(target, b, dst);
        } catch (...) {
            // The key keeps its old content, so its slot keeps its string; a
            // slot taken for the copy is given back.
            if (UsesDialStringSlot(dst.FuncCode) && dst.ParamW != src.ParamW && tables.DialStrings)
                tables.DialStrings->ClearDialString(dst.ParamW);
            // Must follow the clearing above: if both slots were the same, the restored text would
            // be wiped again. The ParamW comparison there protects the source's string when the
            // copy failed before getting its own slot.
            if (freed) tables.DialStrings->SetDialString(oldSlot, oldText);
            if (oldSlot >= 0) ++refs[oldSlot];
            throw;
        }
        // Counted only after SetButton succeeded, so later keys and targets see the new reference.
        if (UsesDialStringSlot(dst.FuncCode)) ++refs[dst.ParamW];
    }
}

}  // namespace

void CopyButtons(TTableRegistry& tables, const std::string& source, const std::string& target) {
    // Without this a slot used by one key would drop to 0 references and be emptied while the
    // source key still needs it.
    if (source == target) return;
    std::map<int, int> refs = DialStringReferences(KeysOf(tables));
    CopyWithReferences(tables, source, target, refs);
}

void CopyButtonsToList(TTableRegistry& tables, const std::string& source, const std::vector<std::string>& targets) {
    std::vector<std::string> unknown = UnknownExtensions(tables, targets);
    if (!unknown.empty()) {
        std::string list;
        for (const std::string& n : unknown) list += (list.empty() ? "" : ",") + n;
        throw std::runtime_error(wrongextmsg + list);
    }
    // One map for all targets spares a scan of the whole table per target. A number listed twice
    // is simply copied twice.
    std::map<int, int> refs = DialStringReferences(KeysOf(tables));
    for (const std::string& target : targets)
        if (target != source) CopyWithReferences(tables, source, target, refs);
}

// Compares with the first column of the extension list. Without the tables the list stays empty,
// so every number comes back as unknown; repeated unknown numbers are repeated in the result.
std::vector<std::string> UnknownExtensions(const TTableRegistry& tables, const std::vector<std::string>& numbers) {
    TDoubleStringList rows;
    if (tables.ExtParameters && tables.FlexNumber) FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, rows);
    std::vector<std::string> unknown;
    for (const std::string& n : numbers) {
        bool found = false;
        for (std::size_t r = 0; r < rows.Count(); ++r)
            if (!rows.Row(r).empty() && rows.Row(r)[0] == n) found = true;
        if (!found) unknown.push_back(n);
    }
    return unknown;
}

}  // namespace pbx
