#include "flexbuttons/keys_rows.h"

#include <stdexcept>

#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/key_changes.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/keys_unit.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/stored_data_reading.h"
#include "views/block_patches.h"
#include "views/count_text.h"
#include "views/row_editor.h"
#include "views/row_import.h"

namespace pbx {

namespace {
// Room of a label and of a dial string parameter, in characters.
constexpr int LabelChars = 15;
constexpr int DialStringChars = 32;

std::vector<TPbxBaseData*> EditedTables(TTableRegistry& tables) {
    return {tables.FlexButtons, tables.DialStrings};
}
}  // namespace

std::vector<std::string> SplitExtensionList(const std::string& text) {
    std::vector<std::string> numbers;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) numbers.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',' || c == '\r' || c == '\n') {
            flush();
            continue;
        }
        current.push_back(c);
    }
    flush();
    return numbers;
}

// One step of the view: the bytes of the working copies it changed (a typed
// cell, a copy, a load) and, for a typed cell, the texts of its row before and
// after, so a row that was invalid (and so not in the table) comes back as
// the user left it.
class TKeysRows::TTablesCommand : public TEditCommand {
public:
    TTablesCommand(TKeysRows& rows, std::string name, std::vector<TBlockPatch> patches)
        : Rows(rows), Title(std::move(name)), Patches(std::move(patches)) {}
    TTablesCommand(TKeysRows& rows, std::string name, std::vector<TBlockPatch> patches, std::string ext, int row,
                   TRowTexts before, TRowTexts after)
        : Rows(rows), Title(std::move(name)), Patches(std::move(patches)), Ext(std::move(ext)), Row(row),
          Before(std::move(before)), After(std::move(after)) {}
    std::string Name() const override { return Title; }
    void Undo() override { Apply(false); }
    void Redo() override { Apply(true); }

private:
    void Apply(bool forward) {
        ApplyBlockPatches(EditedTables(Rows.Reg), Patches, forward);
        if (Row < 0) {
            Rows.Reload();
            return;
        }
        if (Ext != Rows.Ext) {
            Rows.Ext = Ext;
            Rows.Reload();
        } else {
            Rows.Items.at(static_cast<size_t>(Row))->Load(Ext, *Rows.Reg.FlexButtons);
        }
        Rows.ShowTexts(Row, forward ? After : Before);
    }
    TKeysRows& Rows;
    std::string Title;
    std::vector<TBlockPatch> Patches;
    std::string Ext;
    int Row = -1;
    TRowTexts Before, After;
};

TKeysRows::TKeysRows(TTableRegistry& tables) : Reg(tables) {
    // A table already editing holds unsent edits put back after a reconnect: they are the view's.
    for (TPbxBaseData* t : EditedTables(Reg))
        if (!t->Editing) t->BeginEdit();
}

TKeysRows::~TKeysRows() {
    Items.clear();
    for (TPbxBaseData* t : EditedTables(Reg)) t->CancelEdit();
}

void TKeysRows::SetExtension(const std::string& extension) {
    if (extension == Ext && !Items.empty()) return;
    Ext = extension;
    Reload();
}

void TKeysRows::Reload() {
    Items.clear();
    Refusals.clear();
    Held.clear();
    if (Ext.empty()) return;
    TFlexButtons& keys = *Reg.FlexButtons;
    int slot = -1;
    std::string missing;
    try {
        slot = keys.ExtensionSlot(Ext);
    } catch (const std::exception& e) {
        missing = e.what();
    }
    const int count = keys.MaxButtons();
    Items.reserve(static_cast<size_t>(count));
    Refusals.reserve(static_cast<size_t>(count));
    for (int b = 1; b <= count; ++b) {
        auto item = std::make_unique<TFlexBtn_VTRitem>(b, Reg);
        std::string why = missing;
        if (slot >= 0) {
            // A key whose number cannot be decoded is shown locked; the others stay usable.
            item->LoadFromSlotShowingDamage(slot, keys);
            if (!item->Damage.empty())
                why = "Key " + std::to_string(b) + " cannot be shown: " + item->Damage;
            else if (!keys.CanStoreButton(slot, b))
                why = "Key " + std::to_string(b) + " of extension " + Ext +
                      " was not read from the PBX (the keys table ends before it): it cannot be changed.";
        }
        if (!why.empty()) item->BinData.Locked = true;
        Items.push_back(std::move(item));
        Refusals.push_back(std::move(why));
    }
    // The same keys as the PBX holds them, for the marks of edited cells.
    TStoredDataReading stored({Reg.FlexButtons, Reg.DialStrings});
    for (int b = 1; b <= count; ++b) {
        TFlexBtn_VTRitem item(b, Reg);
        TRowTexts texts;
        try {
            item.Load(Ext, *Reg.FlexButtons);
            for (int c = colType; c <= colLabel; ++c) texts.Texts[static_cast<size_t>(c - 1)] = TextOf(item, c);
        } catch (const std::exception&) {
            // A key the PBX's data does not decode: every text counts as edited.
            texts.Texts.fill("\x01");
        }
        Held.push_back(std::move(texts));
    }
}

std::string TKeysRows::HeldText(int row, int col) const {
    if (col == colNumber) return Text(row, col);
    if (row < 0 || static_cast<size_t>(row) >= Held.size() || col < colType || col > colLabel) return {};
    return Held[static_cast<size_t>(row)].Texts[static_cast<size_t>(col - 1)];
}

int TKeysRows::UnsentKeys() const {
    TKeySet keys = ChangedKeys(Reg);
    if (!Ext.empty() && !Items.empty()) {
        int slot = -1;
        try {
            slot = Reg.FlexButtons->ExtensionSlot(Ext);
        } catch (const std::exception&) {
        }
        for (int r = 0; r < RowCount(); ++r)
            for (int c = colType; c <= colLabel; ++c)
                if (CellEdited(r, c)) {
                    keys.insert({slot, r + 1});
                    break;
                }
    }
    return static_cast<int>(keys.size());
}

std::string TKeysRows::CellProblem(int row, int col) const {
    if (row < 0 || row >= RowCount() || CellValid(row, col)) return {};
    const TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    const std::string text = Text(row, col);
    const TFlexBtnFunction* function = FindFunctionByName(item.GetFunctionName());
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (function != nullptr && digits) {
        const int which = ExtensionNumberOfFunction(function->Code);
        if (which != 0 && IndexOfKind(function->Flags, which == 1 ? fkE1 : fkE2) == col - colParam1)
            return text + " is no extension of this PBX, and its numbering plan does not dial it: the key cannot "
                          "store it. Give an extension's number.";
    }
    return "This text is not valid for the key's function";
}

std::string TKeysRows::CellWarning(int row, int col) const {
    if (col < colParam1 || col > colParam3 || row < 0 || row >= RowCount()) return {};
    const TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    if (item.IsLocked() || !CellValid(row, col)) return {};
    const TFlexBtnFunction* function = FindFunctionByName(item.GetFunctionName());
    if (function == nullptr) return {};
    const int which = ExtensionNumberOfFunction(function->Code);
    if (which == 0 || IndexOfKind(function->Flags, which == 1 ? fkE1 : fkE2) != col - colParam1) return {};
    return UnknownExtensionWarning(Numbers.Get(Reg), Text(row, col));
}

bool TKeysRows::AllValid() const {
    for (const auto& item : Items)
        if (!item->IsLocked() && !item->IsValid()) return false;
    return true;
}

void TKeysRows::SaveAll() {
    // Every typed text is saved at once when its row is valid, so only rows
    // that were invalid then can hold texts the table has not seen; rows
    // nobody edited are not written again (their bytes stay as read).
    for (const auto& item : Items)
        if (item->IsValid() && !item->IsLocked() && Refusals[static_cast<size_t>(item->ButtonNumber() - 1)].empty())
            SaveIfChanged(*item);
}

void TKeysRows::SaveIfChanged(TFlexBtn_VTRitem& item) {
    TFlexBtn_VTRitem fresh(item.ButtonNumber(), Reg);
    fresh.Load(Ext, *Reg.FlexButtons);
    bool same = fresh.GetFunctionName() == item.GetFunctionName() && fresh.GetLabel() == item.GetLabel();  // both in the code page
    for (int i = 0; i < 3 && same; ++i) same = fresh.GetParam(i) == item.GetParam(i);
    if (!same) item.Save(Ext, *Reg.FlexButtons);
}

bool TKeysRows::Leave() {
    if (!AllValid()) return false;
    SaveAll();
    return true;
}

std::string TKeysRows::Text(int row, int col) const { return TextOf(*Items.at(static_cast<size_t>(row)), col); }

std::string TKeysRows::TextOf(const TFlexBtn_VTRitem& item, int col) {
    switch (col) {
    case colNumber: return std::to_string(item.ButtonNumber());
    case colType: return item.GetFunctionName();
    case colLabel: return AnsiToUtf8(item.GetLabel());  // held in the PBX's code page
    default: return item.GetParam(col - colParam1);
    }
}

bool TKeysRows::Locked(int row) const {
    return Items.at(static_cast<size_t>(row))->IsLocked() || !Refusals.at(static_cast<size_t>(row)).empty();
}

const std::string& TKeysRows::LockReason(int row) const { return Refusals.at(static_cast<size_t>(row)); }

bool TKeysRows::CellValid(int row, int col) const {
    if (col < colParam1) return true;
    return Items.at(static_cast<size_t>(row))->Params.GetFlag(col - colParam1);
}

bool TKeysRows::Editable(int row, int col) const {
    if (col <= colNumber || col >= ColumnCount || Locked(row)) return false;
    return Items.at(static_cast<size_t>(row))->GetEditKind(col - 1) != 0;
}

int TKeysRows::EditKind(int row, int col) const {
    if (col == colType) return 2;
    return Items.at(static_cast<size_t>(row))->GetEditKind(col - 1);
}

bool TKeysRows::FieldHeld(int row, int col) const {
    return col != colLabel || Items.at(static_cast<size_t>(row))->HoldsLabel();
}

std::string TKeysRows::ReadOnlyReason(int row, int col) const {
    if (row < 0 || row >= RowCount() || col <= colNumber || col >= ColumnCount) return {};
    if (!LockReason(row).empty()) return LockReason(row);
    if (Locked(row))
        return "Key " + std::to_string(row + 1) +
               " holds a function the program does not represent: it cannot be edited here.";
    if (!FieldHeld(row, col)) {
        // "key 3 has no label ..." opens the sentence.
        std::string why = Reg.FlexButtons->NoLabelReason(row + 1);
        if (!why.empty()) why[0] = 'K';
        return why + ": the label cannot be edited.";
    }
    return {};
}

TStringList TKeysRows::Choices(int row, int col) const {
    TStringList list;
    Items.at(static_cast<size_t>(row))->FillPickList(list, col - 1);
    return list;
}

int TKeysRows::MaxLength(int, int col) const { return col == colLabel ? LabelChars : DialStringChars; }

TKeysRows::TRowTexts TKeysRows::TextsOf(int row) const {
    TRowTexts t;
    for (int c = colType; c <= colLabel; ++c) t.Texts[static_cast<size_t>(c - 1)] = Text(row, c);
    return t;
}

void TKeysRows::ShowTexts(int row, const TRowTexts& texts) {
    if (TextsOf(row).Texts == texts.Texts) return;
    TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    item.SetFunctionName(texts.Texts[0]);
    for (int i = 0; i < 3; ++i)
        if (item.GetParam(i) != texts.Texts[static_cast<size_t>(i + 1)]) item.SetParam(i, texts.Texts[static_cast<size_t>(i + 1)]);
    item.SetLabel(Utf8ToAnsi(texts.Texts[4]));
}

bool TKeysRows::SetText(int row, int col, const std::string& text) {
    if (row < 0 || row >= RowCount() || !Editable(row, col) || Text(row, col) == text) return false;
    const TRowTexts before = TextsOf(row);
    const std::vector<std::vector<ByteString>> held = WorkingCopies();
    TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    const auto keysCopy = Reg.FlexButtons->EditCopy, stringsCopy = Reg.DialStrings->EditCopy;
    try {
        if (col == colType)
            item.SetFunctionName(text);
        else if (col == colLabel)
            item.SetLabel(LabelBytes(row, text));
        else
            item.SetParam(col - colParam1, text);
        // A valid row goes into the table at once; an invalid one waits for its fix.
        item.Save(Ext, *Reg.FlexButtons);
    } catch (...) {
        // Nothing of the refused text stays: the tables as they were, the row
        // as the table holds it.
        Reg.FlexButtons->EditCopy = keysCopy;
        Reg.DialStrings->EditCopy = stringsCopy;
        item.Load(Ext, *Reg.FlexButtons);
        throw;
    }
    static const char* const names[] = {"#", "Type", "Param 1", "Param 2", "Param 3", "Label"};
    History.Push(std::make_unique<TTablesCommand>(
        *this, "edit " + std::string(names[col]) + " of key " + std::to_string(row + 1),
        DiffBlocks(held, WorkingCopies()), Ext, row, before, TextsOf(row)));
    return true;
}

std::string TKeysRows::LabelBytes(int row, const std::string& text) const {
    // The PBX keeps one byte per character in its code page: a character it
    // lacks would reach it as '?', so the label is refused instead.
    std::string bytes, bad;
    if (!TryUtf8ToAnsi(LimitToField(text, LabelChars), bytes, &bad))
        throw std::runtime_error("The label of key " + std::to_string(row + 1) + " cannot be stored: " +
                                 CodePageRefusal(bad) + ". Write it without that character.");
    return bytes;
}

std::vector<std::vector<ByteString>> TKeysRows::WorkingCopies() const { return WorkingCopiesOf(EditedTables(Reg)); }

template <class F>
void TKeysRows::RecordTablesChange(const std::string& name, F change) {
    const std::vector<std::vector<ByteString>> before = WorkingCopies();
    auto record = [&] {
        std::vector<TBlockPatch> patches = DiffBlocks(before, WorkingCopies());
        if (!patches.empty()) History.Push(std::make_unique<TTablesCommand>(*this, name, std::move(patches)));
        Reload();
    };
    try {
        change();
    } catch (...) {
        // What was stored before the error stays, as one step.
        record();
        throw;
    }
    record();
}

void TKeysRows::CopyFrom(const std::string& source) {
    if (source.empty()) throw std::runtime_error("Choose the extension to copy the keys from.");
    if (!Leave()) throw std::runtime_error(frame_flexbuttons::wrongdatamsg);
    if (source == Ext) return;
    RecordTablesChange("copy keys from " + source, [&] { CopyButtons(Reg, source, Ext); });
}

void TKeysRows::CopyTo(const std::string& source, const std::vector<std::string>& targets) {
    if (source.empty()) throw std::runtime_error("Choose the extension to copy the keys from.");
    if (!Leave()) throw std::runtime_error(frame_flexbuttons::wrongdatamsg);
    RecordTablesChange("copy keys of " + source, [&] { CopyButtonsToList(Reg, source, targets); });
}

std::string KeysLoadMessage(const std::string& file, const TImportReport& report, const std::string& error) {
    std::string text = error;
    auto paragraph = [&text](const std::string& more) { text += (text.empty() ? "" : "\r\r") + more; };
    if (!report.Refused.empty()) {
        std::string lines;
        for (const std::string& line : report.Refused) lines += "\r" + line;
        paragraph(std::string(frame_flexbuttons::readxlserrorsmsg) + "\r" + lines);
    }
    const bool read = report.Applied + report.Unchanged + report.Skipped > 0 || !report.Refused.empty() ||
                      !report.SkippedSheets.empty();
    if (read || error.empty())
        paragraph(LoadCountsText(file, {}, static_cast<size_t>(report.Applied), static_cast<size_t>(report.Unchanged),
                                 static_cast<size_t>(report.Skipped), report.Refused.size(), report.SkippedNamed,
                                 "Skipped sheet rows (no key of this PBX): "));
    if (!report.SkippedSheets.empty()) {
        std::vector<std::string> quoted;
        for (const std::string& name : report.SkippedSheets) quoted.push_back("\"" + name + "\"");
        text += "\r" + CountText(static_cast<long long>(quoted.size()), "sheet", "sheets") +
                " of other views skipped: " + JoinAnd(quoted) + ".";
    }
    return text;
}

void TKeysRows::LoadWorkbook(const std::string& path, std::vector<std::string>& errors, TImportReport* report) {
    if (!Leave()) throw std::runtime_error(frame_flexbuttons::wrongdatamsg);
    RecordTablesChange("load workbook", [&] { LoadFlexButtonsWorkbook(Reg, path, errors, report); });
}

bool TKeysRows::DataChanged() const {
    if (SendFailed || !AllValid()) return true;
    for (TPbxBaseData* t : EditedTables(Reg))
        if (t->IsEdited()) return true;
    return false;
}

bool TKeysRows::Undo() {
    SaveAll();
    return History.Undo();
}

bool TKeysRows::Redo() {
    SaveAll();
    return History.Redo();
}

namespace {

// Edits again, with what the PBX does not hold yet as the working copy.
void EditAgain(TPbxBaseData& table, const std::vector<ByteString>& target) {
    table.BeginEdit();
    for (std::size_t i = 0; i < target.size() && i < table.Blocks.size(); ++i)
        if (table.Blocks[i] != target[i]) table.EditCopy[i] = target[i];
}

}  // namespace

bool TKeysRows::TablesEdited() const {
    for (TPbxBaseData* t : EditedTables(Reg))
        if (t->IsEdited()) return true;
    return false;
}

std::string TKeysRows::WhyNotValid(int row) const {
    const TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    std::string wrong;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (!item.Params.GetFlag(i)) {
            wrong += std::string(count++ ? " and " : "") + std::to_string(i + 1) + " \"" + item.GetParam(i) + "\"";
        }
    return std::string(count > 1 ? "its parameters " : "its parameter ") + wrong + (count > 1 ? " are" : " is") +
           " not valid for " + item.GetFunctionName();
}

std::vector<std::pair<int, TKeysRows::TRowTexts>> TKeysRows::SaveStorable() {
    std::vector<std::pair<int, TRowTexts>> kept;
    auto holdBack = [&](int row, const std::string& why) {
        HeldBack.push_back("Key " + std::to_string(row + 1) + " of extension " + Ext + " was not sent: " + why +
                           "; correct it and send again.");
        kept.push_back({row, TextsOf(row)});
    };
    for (int row = 0; row < RowCount(); ++row) {
        TFlexBtn_VTRitem& item = *Items[static_cast<size_t>(row)];
        if (item.IsLocked() || !Refusals[static_cast<size_t>(row)].empty()) continue;
        if (!item.IsValid()) {
            holdBack(row, WhyNotValid(row));
            continue;
        }
        try {
            SaveIfChanged(item);
        } catch (const std::exception& e) {
            holdBack(row, std::string("the keys table cannot store it (") + e.what() + ")");
        }
    }
    return kept;
}

bool TKeysRows::Send(const std::function<void(int64_t bytes)>& planned) {
    HeldBack.clear();
    const std::vector<std::pair<int, TRowTexts>> kept = SaveStorable();
    Failed.clear();
    TFlexButtons& keys = *Reg.FlexButtons;
    TDialStrings& dial = *Reg.DialStrings;
    const TKeysState before = KeysStateOf(Reg);
    Outcomes.clear();
    KeysLines.clear();
    Sent = 0;
    State = TSendState::Unknown;
    keys.CommitEdit();
    dial.CommitEdit();
    const std::vector<ByteString> keysTarget = keys.Blocks, dialTarget = dial.Blocks;
    std::string error;
    bool ok = false;
    try {
        // The keys and the dial strings they point at go as one unit: no
        // failed write leaves a key dialling a number nobody gave it.
        const TKeysUnitSend send = SendKeysUnit(Reg, before, [&](std::string_view caption, TPbxBaseData& table,
                                                                 const std::vector<ByteString>& held) {
            if (planned) planned(table.PlanWrite().Bytes);
            const std::string name(caption.substr(0, caption.find("..")));
            // A write the PBX did not acknowledge is read back: what it holds decides.
            TTableOutcome outcome = WriteTable(table, name, held);
            if (outcome.State != TTableState::Stored) Failed = name;
            return outcome;
        });
        Outcomes = send.Outcomes;
        KeysLines = KeysUnitLines(send, Reg, "the send", "their new number");
        ok = send.Complete();
        State = ok ? TSendState::AllStored : KeysUnitState(send);
    } catch (const EKeysPlanRefused& e) {
        // Refused before anything went: the tables hold what the PBX holds.
        error = e.what();
        Failed = "Flex buttons";
        keys.Blocks = before.Keys;
        if (!dial.Blocks.empty()) dial.Blocks[0] = before.Strings;
        State = TSendState::NothingStored;
    } catch (const std::exception& e) {
        // An error raised inside a write is a failed write (the tables hold
        // what the PBX is known to hold); what the write in flight left is
        // not known.
        error = e.what();
        if (Failed.empty()) Failed = "Flex buttons";
    }
    // The tables' data is what the PBX is known to hold now: the keys that
    // differ from before are those it acknowledged or a read-back showed.
    Sent = static_cast<int>(ChangedKeysBetween(before, KeysStateOf(Reg), keys.MaxButtons()).size());
    if (!ok) {
        // The tables keep what the PBX holds as their data and the edits not
        // stored as working copies, so they stay unsent and undoable.
        EditAgain(keys, keysTarget);
        EditAgain(dial, dialTarget);
        SendFailed = true;
        if (!error.empty()) throw std::runtime_error(error);
        return false;
    }
    keys.BeginEdit();
    dial.BeginEdit();
    SendFailed = false;
    History.Clear();
    Reload();
    // The keys held back stay as the user left them: unsent edits.
    for (const auto& [row, texts] : kept)
        if (row < RowCount()) ShowTexts(row, texts);
    return true;
}

}  // namespace pbx
