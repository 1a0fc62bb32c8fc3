#include "flexbuttons/frame_FlexButtons_VTRitem.h"

#include "tables/ansi_codepage.h"
#include "workbook/workbook.h"

namespace pbx {

TFlexBtn_VTRitem::TFlexBtn_VTRitem(int buttonNumber, TTableRegistry& tables)
    : BinData(buttonNumber), Params(4), Tables(tables) {
    Clear();
}

TFlexBtn_VTRitem::~TFlexBtn_VTRitem() { Clear(); }

void TFlexBtn_VTRitem::Clear() {
    Params.Reset(true);
    Formatter.reset();
}

void TFlexBtn_VTRitem::SetFunction(const TFlexBtnFunction* function) {
    Formatter.reset();
    if (function) Formatter = MakeFormatter(*function, Tables);
}

void TFlexBtn_VTRitem::Load(const std::string& extension, TFlexButtons& table) {
    table.GetButton(extension, BinData.BtnNumber, BinData);
    SetFunction(FindFunctionByCode(BinData.FuncCode));
    BinData.Locked = !Formatter;
    if (!Formatter) return Params.Reset(true);  // nothing of another key shows
    Formatter->ToStrings(BinData, Params);
    Formatter->Validate(Params);
}

void TFlexBtn_VTRitem::Save(const std::string& extension, TFlexButtons& table) {
    if (!Formatter || !Params.AllTrue() || BinData.Locked) return;
    Formatter->FromStrings(Params, BinData);
    table.SetButton(extension, BinData.BtnNumber, BinData);
}

std::string TFlexBtn_VTRitem::GetFunctionName() const { return Formatter ? Formatter->GetName() : unknownfuncmsg; }

void TFlexBtn_VTRitem::SetFunctionName(const std::string& name) {
    if (Formatter && name == Formatter->GetName()) return;
    if (Formatter) Formatter->ReleaseButton(BinData, name);
    SetFunction(FindFunctionByName(name));
    BinData.Locked = !Formatter;
    if (BinData.Locked) return Params.Reset(true);
    try {
        Formatter->InitButton(BinData);
        Formatter->ToStrings(BinData, Params);
        Formatter->Validate(Params);
    } catch (...) {
        // The record is half made (e.g. no free dial string slot): the item
        // must not be saved with the texts of the old function.
        for (int i = 0; i < 3; ++i) Params.SetFlag(i, false);
        throw;
    }
}

std::string TFlexBtn_VTRitem::GetParam(int i) const { return i >= 0 && i < 3 ? Params.GetText(i) : std::string(); }

void TFlexBtn_VTRitem::SetParam(int i, const std::string& text) {
    if (BinData.Locked || !Formatter || i < 0 || i > 2) return;
    Params.SetText(i, text);
    Formatter->ParamChanged(Params, i);
    Formatter->Validate(Params);
}

bool TFlexBtn_VTRitem::SetTypedParam(int i, const std::string& text) {
    if (i < 0 || i > 2 || BinData.Locked || !Formatter) return false;
    const int kind = GetEditKind(i + 1);
    if (kind == 0) return text == GetParam(i);
    if (kind == 2) {
        TStringList choices;
        FillPickList(choices, i + 1);
        auto isChoice = [&choices](const std::string& t) {
            for (const std::string& c : choices)
                if (c == t) return true;
            return false;
        };
        std::string chosen = text;
        if (!isChoice(chosen)) {
            // The formatter's own parsing on a scratch record: what it makes of
            // the text, shown back, must be one of the choices.
            const std::size_t first = text.find_first_not_of(" \t");
            const std::size_t last = text.find_last_not_of(" \t");
            const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
            TFBFbinData scratch;
            scratch.Assign(BinData);
            try {
                Formatter->SetParamText(scratch, i, trimmed);
                chosen = Formatter->GetParamText(scratch, i);
            } catch (const std::exception&) {
                return false;
            }
            if (!isChoice(chosen)) return false;
        }
        SetParam(i, chosen);
        return true;
    }
    SetParam(i, text);
    return true;
}

std::string TFlexBtn_VTRitem::GetLabel() const { return Params.GetText(3); }

void TFlexBtn_VTRitem::SetLabel(const std::string& text) { Params.SetText(3, text); }

int TFlexBtn_VTRitem::GetEditKind(int a) const {
    if (a == 0) return 2;
    if (a == 4) return 1;
    if (a < 1 || a > 3 || !Formatter) return 0;
    return Formatter->ParamEditKind(Params, a - 1);
}

void TFlexBtn_VTRitem::FillPickList(TStringList& list, int a) const {
    if (a == 0) return FillFunctionNames(list);
    if (a < 1 || a > 3 || !Formatter) return list.clear();
    Formatter->FillPickList(list, a - 1);
}

void TFlexBtn_VTRitem::LoadFromSlot(int slot, TFlexButtons& table) {
    table.GetButtonInSlot(slot, BinData.BtnNumber, BinData);
    Decode();
}

void TFlexBtn_VTRitem::LoadFromSlotShowingDamage(int slot, TFlexButtons& table) {
    Damage.clear();
    try {
        LoadFromSlot(slot, table);
    } catch (const EFlexFuncDecode& e) {
        // The code and parameters read before the number stay for a caller to show.
        BinData.Ext1.clear();
        BinData.Ext2.clear();
        BinData.Locked = true;
        Formatter.reset();
        Params.Reset(true);
        Damage = e.Reason();
    }
}

void TFlexBtn_VTRitem::Decode() {
    SetFunction(FindFunctionByCode(BinData.FuncCode));
    BinData.Locked = !Formatter;
    if (!Formatter) return Params.Reset(true);
    Formatter->ToStrings(BinData, Params);
    Formatter->Validate(Params);
}

void TFlexBtn_VTRitem::SaveToSlot(int slot, TFlexButtons& table) {
    if (!Formatter || !Params.AllTrue() || BinData.Locked) return;
    Formatter->FromStrings(Params, BinData);
    table.SetButtonInSlot(slot, BinData.BtnNumber, BinData);
}

void TFlexBtn_VTRitem::WriteToSheet(TWorksheet& sheet, uint32_t row) const {
    sheet.WriteNumber(row, 0, BinData.BtnNumber);
    sheet.WriteText(row, 1, GetFunctionName());
    for (uint16_t i = 0; i < 3; ++i) sheet.WriteText(row, 2 + i, GetParam(i));
    // Labels are held in the PBX's code page; the workbook holds UTF-8.
    sheet.WriteText(row, 5, AnsiToUtf8(GetLabel()));
}

bool TFlexBtn_VTRitem::IsValid() const { return Params.AllTrue(); }

bool TFlexBtn_VTRitem::IsLocked() const { return BinData.Locked; }

}  // namespace pbx
