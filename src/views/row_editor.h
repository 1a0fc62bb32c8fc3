#pragma once
// TRowsEditor: every change a view makes to its rows goes through here: a
// typed cell, a pasted or imported row. It applies the view's text rules
// (characters kept, field length) and checks, keeps the change flag of the
// view (unsent changes), and records one undo command per change.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "views/edit_history.h"
#include "views/list_of_stringlist.h"

namespace pbx {

enum class TEditResult { Stored, Unchanged, Refused };

class TRowsEditor {
public:
    // The rows stay the caller's; they must outlive the editor.
    TRowsEditor(TDoubleStringList& rows, std::vector<std::string> columnNames);
    virtual ~TRowsEditor() = default;

    TDoubleStringList& Rows() { return List; }
    const TDoubleStringList& Rows() const { return List; }
    const std::vector<std::string>& ColumnNames() const { return Columns; }

    // A typed cell: the text passes the column's rules (Normalize), then its
    // check; a refused text changes nothing and leaves the reason in
    // LastError(); the row's own text again is Unchanged and records nothing.
    TEditResult SetCell(size_t row, size_t col, std::string text);
    const std::string& LastError() const { return Error; }

    // Several rows at once as one undo step (an import, a paste): for every
    // entry, the row index and its new cells (cell 0, the "#", is kept as it
    // is). Rows are normalized but not checked here. Returns the number of
    // rows whose cells changed.
    struct TRowChange {
        size_t Row;
        TStringList Cells;
    };
    size_t ApplyRows(const std::vector<TRowChange>& changes, const std::string& name);

    // Whether a column's cells can be edited (column 0 never).
    virtual bool Editable(size_t col) const { return col > 0 && col < Columns.size(); }
    // The text a column stores for a typed, pasted or imported text.
    virtual std::string Normalize(size_t col, std::string text) const;
    // The check of a typed text; false with the reason when refused.
    virtual bool Check(size_t row, size_t col, const std::string& text, std::string& why) const;
    // The check of an imported text (the typed check unless a view relaxes it:
    // checks across rows then wait for "Send to PBX").
    virtual bool CheckImported(size_t row, size_t col, const std::string& text, std::string& why) const {
        return Check(row, col, text, why);
    }

    // True while the rows hold changes the PBX has not acknowledged.
    bool DataChanged() const { return !History.IsClean(); }
    bool Undo();
    bool Redo();
    TEditHistory& Edits() { return History; }

    // After "Send to PBX": on success the undo list starts again and nothing
    // is unsent; on failure the rows stay changed whatever is undone.
    void Sent(bool success);
    // The rows were rebuilt from the table (after a send): nothing to undo,
    // and what they hold now is what the PBX holds.
    void Restart() {
        History.Clear();
        Held = List;
    }

    // Edited cells: those whose text differs from what the PBX holds (the rows
    // as the view began, or as the last successful send left them). Undoing
    // back to that text clears the mark; a failed send keeps it.
    bool CellEdited(size_t row, size_t col) const { return Cell(row, col) != HeldCell(row, col); }
    // Why an edited cell cannot be stored as it stands (the checks of a loaded
    // text: a character the code page lacks, a '+' in a number); empty when
    // it can or is not edited. Cells reach the rows past the checks when kept
    // edits are put back; the grid tints them with this reason.
    std::string CellProblem(size_t row, size_t col) const;
    // The text the PBX holds for a cell.
    std::string HeldCell(size_t row, size_t col) const;
    // Rows with an edited cell: the view's unsent changes.
    size_t EditedRows() const;

    // Told after every change of cells (edit, import, undo, redo), with the
    // rows that changed, so a model repaints them.
    std::function<void(const std::vector<size_t>& rows)> OnRowsChanged;

protected:
    // The cells of a row, missing ones empty.
    std::string Cell(size_t row, size_t col) const;

private:
    class TCellsCommand;
    void Notify(const std::vector<size_t>& rows);
    void Record(std::unique_ptr<TEditCommand> command);

    TDoubleStringList& List;
    TDoubleStringList Held;
    std::vector<std::string> Columns;
    TEditHistory History;
    std::string Error;
};

// Cuts a UTF-8 text to at most maxChars characters: the PBX's code page
// stores one byte per character, so this is the field's room in bytes.
std::string LimitToField(std::string_view utf8, size_t maxChars);

}  // namespace pbx
