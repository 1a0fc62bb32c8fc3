#include "flexbuttons/frame_FlexButtons_VTRitem.h"

#include "flexbuttons/button_functions.h"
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

namespace {

// Blanks trimmed and runs of them made one.
std::string Trimmed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Trimmed and in lower case: how a person's variant of a text is compared.
std::string Loose(const std::string& text) {
    std::string out = Trimmed(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The number a text ends with ("Ring tone 07" -> 7), -1 for none.
int EndNumber(const std::string& text) {
    int v = -1;
    return TryStrToInt(LastWord(Loose(text)), v) && v >= 0 ? v : -1;
}

}  // namespace

bool TFlexBtn_VTRitem::SetTypedParam(int i, const std::string& text) {
    if (i < 0 || i > 2 || BinData.Locked || !Formatter) return false;
    const int kind = GetEditKind(i + 1);
    if (kind == 0) return text == GetParam(i);
    if (kind == 2) {
        TStringList choices;
        FillPickList(choices, i + 1);
        bool isChoice = false;
        for (const std::string& c : choices) isChoice = isChoice || c == text;
        std::string shown = text;
        if (!isChoice) {
            // The formatter parses the text on a scratch record; shown back, it
            // must be the text itself (but for case and blanks) or a choice
            // with the same number ("ring tone 7" -> "Ring tone 07"). A text it
            // cannot parse (raises), or parses into something else (a mode it
            // does not know leaves the default), is not taken.
            TFBFbinData scratch;
            scratch.Assign(BinData);
            try {
                Formatter->SetParamText(scratch, i, Trimmed(text));
                shown = Formatter->GetParamText(scratch, i);
            } catch (const std::exception&) {
                return false;
            }
            bool choice = false;
            for (const std::string& c : choices) choice = choice || c == shown;
            const bool sameNumber = EndNumber(text) >= 0 && EndNumber(text) == EndNumber(shown);
            if (Loose(shown) != Loose(text) && !(choice && sameNumber)) return false;
        }
        SetParam(i, shown);
        return true;
    }
    SetParam(i, text);
    return true;
}

std::string TFlexBtn_VTRitem::GetLabel() const { return Params.GetText(3); }

void TFlexBtn_VTRitem::SetLabel(const std::string& text) {
    // A key the PBX keeps no label for shows none: callers refuse a label with NoLabelReason first.
    if (HoldsLabel()) Params.SetText(3, text);
}

bool TFlexBtn_VTRitem::HoldsLabel() const {
    return Tables.FlexButtons == nullptr || Tables.FlexButtons->HoldsLabel(BinData.BtnNumber);
}

int TFlexBtn_VTRitem::GetEditKind(int a) const {
    if (a == 0) return 2;
    if (a == 4) return HoldsLabel() ? 1 : 0;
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
