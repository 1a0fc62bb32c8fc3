#pragma once
// TFlexBtn_VTRitem: one flexible key being shown or edited: the decoded button,
// the formatter of its function and its four texts (parameters 1..3, label)
// with their valid flags. The button grid keeps one per row and the keys
// workbook uses them for its rows, so both parse and validate alike. It knows
// no GUI.
#include <cstdint>
#include <memory>
#include <string>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/pbx_data_FlexBtns_formater.h"
#include "flexbuttons/strings_with_bool.h"
#include "tables/table_registry.h"

namespace pbx {

class TFlexButtons;
class TWorksheet;

class TFlexBtn_VTRitem {
public:
    // An empty item for a button (1..84); its formatters consult the registry's tables.
    TFlexBtn_VTRitem(int buttonNumber, TTableRegistry& tables);
    ~TFlexBtn_VTRitem();
    TFlexBtn_VTRitem(const TFlexBtn_VTRitem&) = delete;
    TFlexBtn_VTRitem& operator=(const TFlexBtn_VTRitem&) = delete;

    // Empties the texts (all valid) and drops the formatter.
    void Clear();

    // Fills the item from the table's button of the extension.
    void Load(const std::string& extension, TFlexButtons& table);
    // Writes the item into the table, only when it is valid and not locked.
    void Save(const std::string& extension, TFlexButtons& table);

    // The same by extension slot (the extension's index in the extension
    // table), for walks over every extension.
    void LoadFromSlot(int slot, TFlexButtons& table);
    void SaveToSlot(int slot, TFlexButtons& table);
    // LoadFromSlot for a view of every key: a record whose number cannot be
    // decoded does not stop the others. The item is then locked, shows no
    // texts, and Damage says what is wrong ("its second number cannot be
    // decoded (...)"); empty for a key that reads.
    void LoadFromSlotShowingDamage(int slot, TFlexButtons& table);
    std::string Damage;

    // The item as one workbook row: the button number as a number cell, then
    // function name, parameters 1..3 and the label (in UTF-8) as text cells.
    void WriteToSheet(TWorksheet& sheet, uint32_t row) const;

    std::string GetFunctionName() const;
    // Gives the button another function with its defaults; the same name
    // changes nothing, a name outside the catalogue locks the item.
    void SetFunctionName(const std::string& name);

    // Text of parameter i (0..2).
    std::string GetParam(int i) const;
    // Sets text i and validates; ignored on a locked item.
    void SetParam(int i, const std::string& text);
    // Text i (0..2) as a person types it into a workbook or a command line:
    // - a column the grid does not edit takes only the text it shows;
    // - a choice column takes one of its choices, or a text the formatter
    //   parses to one ("ring tone 5", "co 3" for "CO 3"), stored as that choice;
    // - a free text column takes the text.
    // False (the item unchanged) for a text it does not take.
    bool SetTypedParam(int i, const std::string& text);
    std::string GetLabel() const;
    // Ignored on a key whose label the PBX does not keep (HoldsLabel).
    void SetLabel(const std::string& text);
    // Whether the PBX keeps this key's label (TFlexButtons::HoldsLabel).
    bool HoldsLabel() const;

    // 0 not editable, 1 free text, 2 choice; a = 0 the function, 1..3 the
    // parameters, 4 the label (0 where the PBX keeps no label).
    int GetEditKind(int a) const;
    // The choices for a: the 46 function names for 0, else the formatter's.
    void FillPickList(TStringList& list, int a) const;

    bool IsValid() const;
    bool IsLocked() const;
    int ButtonNumber() const { return BinData.BtnNumber; }

    TFBFbinData BinData;
    std::unique_ptr<TFBFformat> Formatter;  // none when the function is not in the catalogue
    TStringBoolList Params;

private:
    void SetFunction(const TFlexBtnFunction* function);
    void Decode();

    TTableRegistry& Tables;  // not owned
};

}  // namespace pbx
