#include "flexbuttons/keys_rows.h"

#include <stdexcept>

#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/row_editor.h"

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

// A typed cell: the row's texts before and after, replayed on its extension.
class TKeysRows::TRowCommand : public TEditCommand {
public:
    TRowCommand(TKeysRows& rows, std::string ext, int row, int col, TRowTexts before, TRowTexts after)
        : Rows(rows), Ext(std::move(ext)), Row(row), Col(col), Before(std::move(before)), After(std::move(after)) {}
    std::string Name() const override {
        static const char* const names[] = {"#", "Type", "Param 1", "Param 2", "Param 3", "Label"};
        return "edit " + std::string(names[Col]) + " of key " + std::to_string(Row + 1);
    }
    void Undo() override { Rows.ApplyTexts(Ext, Row, Before); }
    void Redo() override { Rows.ApplyTexts(Ext, Row, After); }

private:
    TKeysRows& Rows;
    std::string Ext;
    int Row, Col;
    TRowTexts Before, After;
};

// A copy or a load: the bytes of the working copies it changed.
class TKeysRows::TTablesCommand : public TEditCommand {
public:
    struct TPatch {
        size_t Table, Block, Offset;
        ByteString Old, New;
    };
    TTablesCommand(TKeysRows& rows, std::string name, std::vector<TPatch> patches)
        : Rows(rows), Title(std::move(name)), Patches(std::move(patches)) {}
    std::string Name() const override { return Title; }
    void Undo() override { Apply(false); }
    void Redo() override { Apply(true); }

    // The differing byte runs between two states of the working copies.
    static std::vector<TPatch> Diff(const std::vector<std::vector<ByteString>>& before,
                                    const std::vector<std::vector<ByteString>>& after) {
        std::vector<TPatch> patches;
        for (size_t t = 0; t < before.size(); ++t)
            for (size_t b = 0; b < after[t].size(); ++b) {
                const ByteString empty;
                const ByteString& old = b < before[t].size() ? before[t][b] : empty;
                const ByteString& now = after[t][b];
                if (old == now) continue;
                if (old.size() != now.size()) {  // a block that changed its size is kept whole
                    patches.push_back({t, b, 0, old, now});
                    continue;
                }
                size_t i = 0;
                while (i < now.size()) {
                    if (old[i] == now[i]) {
                        ++i;
                        continue;
                    }
                    size_t j = i;
                    // Runs closer than 16 bytes are joined.
                    while (j < now.size() && (old[j] != now[j] || old.compare(j, 16, now, j, 16) != 0)) ++j;
                    patches.push_back({t, b, i, old.substr(i, j - i), now.substr(i, j - i)});
                    i = j;
                }
            }
        return patches;
    }

private:
    void Apply(bool forward) {
        const std::vector<TPbxBaseData*> tables = EditedTables(Rows.Reg);
        for (const TPatch& p : Patches) {
            ByteString& block = tables[p.Table]->BlockToChange(static_cast<int>(p.Block));
            const ByteString& bytes = forward ? p.New : p.Old;
            if (p.Offset == 0 && (forward ? p.Old : p.New).size() == block.size() && bytes.size() != block.size())
                block = bytes;
            else
                block.replace(p.Offset, bytes.size(), bytes);
        }
        Rows.Reload();
    }
    TKeysRows& Rows;
    std::string Title;
    std::vector<TPatch> Patches;
};

TKeysRows::TKeysRows(TTableRegistry& tables) : Reg(tables) {
    for (TPbxBaseData* t : EditedTables(Reg)) t->BeginEdit();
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
    if (Ext.empty()) return;
    const int count = Reg.FlexButtons->MaxButtons();
    Items.reserve(static_cast<size_t>(count));
    for (int b = 1; b <= count; ++b) {
        auto item = std::make_unique<TFlexBtn_VTRitem>(b, Reg);
        item->Load(Ext, *Reg.FlexButtons);
        Items.push_back(std::move(item));
    }
}

bool TKeysRows::AllValid() const {
    for (const auto& item : Items)
        if (!item->IsLocked() && !item->IsValid()) return false;
    return true;
}

void TKeysRows::SaveAll() {
    for (const auto& item : Items) item->Save(Ext, *Reg.FlexButtons);
}

bool TKeysRows::Leave() {
    if (!AllValid()) return false;
    SaveAll();
    return true;
}

std::string TKeysRows::Text(int row, int col) const {
    const TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    switch (col) {
    case colNumber: return std::to_string(item.ButtonNumber());
    case colType: return item.GetFunctionName();
    case colLabel: return item.GetLabel();
    default: return item.GetParam(col - colParam1);
    }
}

bool TKeysRows::Locked(int row) const { return Items.at(static_cast<size_t>(row))->IsLocked(); }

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
    if (col == colLabel) return 1;
    return Items.at(static_cast<size_t>(row))->GetEditKind(col - 1);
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

void TKeysRows::ApplyTexts(const std::string& ext, int row, const TRowTexts& texts) {
    if (ext != Ext) {
        // The step belongs to another extension: show it first, as the user left it.
        SaveAll();
        SetExtension(ext);
    }
    TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    item.SetFunctionName(texts.Texts[0]);
    for (int i = 0; i < 3; ++i)
        if (item.GetParam(i) != texts.Texts[static_cast<size_t>(i + 1)]) item.SetParam(i, texts.Texts[static_cast<size_t>(i + 1)]);
    item.SetLabel(texts.Texts[4]);
    item.Save(Ext, *Reg.FlexButtons);
}

bool TKeysRows::SetText(int row, int col, const std::string& text) {
    if (row < 0 || row >= RowCount() || !Editable(row, col) || Text(row, col) == text) return false;
    const TRowTexts before = TextsOf(row);
    TFlexBtn_VTRitem& item = *Items.at(static_cast<size_t>(row));
    if (col == colType)
        item.SetFunctionName(text);
    else if (col == colLabel)
        item.SetLabel(LimitToField(text, LabelChars));
    else
        item.SetParam(col - colParam1, text);
    item.Save(Ext, *Reg.FlexButtons);
    History.Push(std::make_unique<TRowCommand>(*this, Ext, row, col, before, TextsOf(row)));
    return true;
}

template <class F>
void TKeysRows::RecordTablesChange(const std::string& name, F change) {
    std::vector<std::vector<ByteString>> before;
    for (TPbxBaseData* t : EditedTables(Reg)) before.push_back(t->EditCopy);
    auto record = [&] {
        std::vector<std::vector<ByteString>> after;
        for (TPbxBaseData* t : EditedTables(Reg)) after.push_back(t->EditCopy);
        std::vector<TTablesCommand::TPatch> patches = TTablesCommand::Diff(before, after);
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

void TKeysRows::LoadWorkbook(const std::string& path, std::vector<std::string>& errors) {
    if (!Leave()) throw std::runtime_error(frame_flexbuttons::wrongdatamsg);
    RecordTablesChange("load workbook", [&] { LoadFlexButtonsWorkbook(Reg, path, errors); });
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

bool TKeysRows::Send() {
    SaveAll();
    Failed.clear();
    TFlexButtons& keys = *Reg.FlexButtons;
    TDialStrings& dial = *Reg.DialStrings;
    const std::vector<ByteString> keysHeld = keys.Blocks, dialHeld = dial.Blocks;
    const std::vector<ByteString> keysEdited = keys.EditCopy, dialEdited = dial.EditCopy;
    keys.CommitEdit();
    bool ok = keys.WriteToPBX();
    if (!ok) {
        Failed = "Flex buttons";
    } else {
        // The dial strings the keys point at go only after the keys went through.
        dial.CommitEdit();
        ok = dial.WriteToPBX();
        if (!ok) Failed = "Dial strings";
    }
    if (!ok) {
        // The tables keep what the PBX held before as their data and the
        // edits as working copies, so they stay unsent and undoable.
        if (Failed == "Flex buttons") keys.Blocks = keysHeld;
        if (Failed == "Dial strings") dial.Blocks = dialHeld;
        keys.BeginEdit();
        dial.BeginEdit();
        keys.EditCopy = keysEdited;
        dial.EditCopy = dialEdited;
        SendFailed = true;
        return false;
    }
    keys.BeginEdit();
    dial.BeginEdit();
    SendFailed = false;
    History.Clear();
    Reload();
    return true;
}

}  // namespace pbx
