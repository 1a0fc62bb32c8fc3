#include "views/row_editor.h"

#include <map>

namespace pbx {

namespace {

struct TCellChange {
    size_t Row, Col;
    std::string Old, New;
};

}  // namespace

// The cells one change replaced, with their texts before and after.
class TRowsEditor::TCellsCommand : public TEditCommand {
public:
    TCellsCommand(TRowsEditor& editor, std::string name, std::vector<TCellChange> cells)
        : Editor(editor), Title(std::move(name)), Cells(std::move(cells)) {}
    std::string Name() const override { return Title; }
    void Undo() override { Apply(false); }
    void Redo() override { Apply(true); }

private:
    void Apply(bool forward) {
        std::vector<size_t> rows;
        for (const TCellChange& c : Cells) {
            TStringList& row = Editor.List.Row(c.Row);
            if (row.size() <= c.Col) row.resize(c.Col + 1);
            row[c.Col] = forward ? c.New : c.Old;
            if (rows.empty() || rows.back() != c.Row) rows.push_back(c.Row);
        }
        Editor.Notify(rows);
    }
    TRowsEditor& Editor;
    std::string Title;
    std::vector<TCellChange> Cells;
};

TRowsEditor::TRowsEditor(TDoubleStringList& rows, std::vector<std::string> columnNames)
    : List(rows), Held(rows), Columns(std::move(columnNames)) {}

std::string TRowsEditor::HeldCell(size_t row, size_t col) const {
    if (row >= Held.Count()) return {};
    const TStringList& r = Held.Row(row);
    return col < r.size() ? r[col] : std::string();
}

std::string TRowsEditor::CellProblem(size_t row, size_t col) const {
    if (!CellEdited(row, col)) return {};
    std::string why;
    return CheckImported(row, col, Cell(row, col), why) ? std::string() : why;
}

size_t TRowsEditor::EditedRows() const {
    size_t rows = 0;
    for (size_t r = 0; r < List.Count(); ++r)
        for (size_t c = 1; c < Columns.size(); ++c)
            if (CellEdited(r, c)) {
                ++rows;
                break;
            }
    return rows;
}

std::string TRowsEditor::Cell(size_t row, size_t col) const {
    if (row >= List.Count()) return {};
    const TStringList& r = List.Row(row);
    return col < r.size() ? r[col] : std::string();
}

std::string TRowsEditor::Normalize(size_t, std::string text) const { return text; }

bool TRowsEditor::Check(size_t, size_t, const std::string&, std::string&) const { return true; }

TEditResult TRowsEditor::SetCell(size_t row, size_t col, std::string text) {
    Error.clear();
    if (row >= List.Count() || !Editable(col)) return TEditResult::Refused;
    text = Normalize(col, std::move(text));
    const std::string old = Cell(row, col);
    if (text == old) return TEditResult::Unchanged;
    if (!Check(row, col, text, Error)) return TEditResult::Refused;
    std::vector<TCellChange> cells{{row, col, old, text}};
    Record(std::make_unique<TCellsCommand>(*this, "edit " + Columns[col], std::move(cells)));
    return TEditResult::Stored;
}

size_t TRowsEditor::ApplyRows(const std::vector<TRowChange>& changes, const std::string& name) {
    // A later entry for the same row wins over an earlier one.
    std::map<size_t, const TStringList*> last;
    for (const TRowChange& change : changes)
        if (change.Row < List.Count()) last[change.Row] = &change.Cells;
    std::vector<TCellChange> cells;
    size_t changedRows = 0;
    for (const auto& [row, incoming] : last) {
        bool rowChanged = false;
        for (size_t col = 1; col < Columns.size(); ++col) {
            std::string text = Normalize(col, col < incoming->size() ? (*incoming)[col] : std::string());
            std::string old = Cell(row, col);
            if (text == old) continue;
            cells.push_back({row, col, std::move(old), std::move(text)});
            rowChanged = true;
        }
        changedRows += rowChanged ? 1 : 0;
    }
    if (cells.empty()) return 0;
    Record(std::make_unique<TCellsCommand>(*this, name, std::move(cells)));
    return changedRows;
}

void TRowsEditor::Record(std::unique_ptr<TEditCommand> command) {
    // In the list before it is applied, so those told of the change see the
    // change flag it gives.
    TEditCommand& applied = *command;
    History.Push(std::move(command));
    applied.Redo();
}

bool TRowsEditor::Undo() { return History.Undo(); }

bool TRowsEditor::Redo() { return History.Redo(); }

void TRowsEditor::Sent(bool success) {
    if (success)
        History.Clear();
    else
        History.MarkNoCleanState();
}

void TRowsEditor::Notify(const std::vector<size_t>& rows) {
    if (OnRowsChanged) OnRowsChanged(rows);
}

std::string LimitToField(std::string_view utf8, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // A character starts at every byte that is no continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return std::string(utf8.substr(0, i));
            ++chars;
        }
    }
    return std::string(utf8);
}

}  // namespace pbx
