#pragma once
// TKeysRows: the row logic of the keys view, without a widget. It shows the
// keys of one extension as row items, edits them, refuses to leave an
// extension while a row is invalid (saving the rows into the keys table
// first otherwise), copies keys between extensions, loads workbooks, and
// keeps one undo step per edit, copy or load. Both tables it changes (keys
// and dial strings) are edited in working copies until "Send to PBX".
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flexbuttons/extension_numbers_now.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "programme/write_outcome.h"
#include "tables/table_registry.h"
#include "views/edit_history.h"
#include "views/import_report.h"

namespace pbx {

// Texts of the view.
namespace frame_flexbuttons {
inline constexpr const char* wrongdatamsg = "Some parameters are wrong - please correct them!";
inline constexpr const char* readxlserrorsmsg = "There were errors:";
inline constexpr const char* continuecopyfrommsg = "Continue to copy buttons from %s to %s?";
inline constexpr const char* continuecopytomsg = "Continue to copy buttons to Extensions %s?";
}  // namespace frame_flexbuttons

// The numbers of a "To" list: blanks removed, commas and line breaks split,
// empty entries dropped ("101, 105", "101\n105" and "101,,105" give 101 and 105).
std::vector<std::string> SplitExtensionList(const std::string& text);

// The message of the keys view after a load ("\r" line breaks): the error
// that stopped it when one did, the refusals under "There were errors:", then
// the counts and the first skipped rows named (no counts when the load
// stopped before any row).
std::string KeysLoadMessage(const std::string& file, const TImportReport& report, const std::string& error = {});
class TKeysRows {
public:
    // Columns of the grid.
    enum { colNumber = 0, colType = 1, colParam1 = 2, colParam3 = 4, colLabel = 5, ColumnCount = 6 };

    // Starts editing both tables (working copies); a table already editing
    // keeps its working copy (edits put back after a reconnect).
    explicit TKeysRows(TTableRegistry& tables);
    // Drops what was not sent (the working copies).
    ~TKeysRows();
    TKeysRows(const TKeysRows&) = delete;
    TKeysRows& operator=(const TKeysRows&) = delete;

    const std::string& Extension() const { return Ext; }
    // Rows of the extension shown: the table's MaxButtons (36 or 84); 0 before one is chosen.
    int RowCount() const { return static_cast<int>(Items.size()); }
    // Shows another extension (rows made again from the table); no checks:
    // call Leave() first.
    void SetExtension(const std::string& extension);
    // Makes the rows again from the table.
    void Reload();

    // Every row valid (the rows of a locked key count as valid).
    bool AllValid() const;
    // Writes every valid unlocked row into the keys table.
    void SaveAll();
    // Leaving the extension: false (nothing saved) while a row is invalid,
    // else the rows are saved.
    bool Leave();

    std::string Text(int row, int col) const;
    // Locked: a function outside the catalogue, or a key that cannot be stored.
    bool Locked(int row) const;
    // Why a key cannot be changed although its function is known (its number
    // cannot be decoded, the keys read end before it); empty otherwise.
    const std::string& LockReason(int row) const;
    // False for a text the row cannot take (columns 2..5; the cell is tinted).
    bool CellValid(int row, int col) const;
    bool Editable(int row, int col) const;
    // Why a cell of an editable kind cannot be edited: the key is locked
    // (LockReason), or the PBX keeps no such field for it ("key 3 has no
    // label on this PBX (...)"); empty when it can be, or for the "#" column.
    std::string ReadOnlyReason(int row, int col) const;
    // Whether the PBX of this model keeps the cell's field for the key (a
    // label only for keys 1..48 on the models that store labels): a field it
    // does not keep is shown read-only and marked.
    bool FieldHeld(int row, int col) const;
    // 1 free text, 2 choice.
    int EditKind(int row, int col) const;
    TStringList Choices(int row, int col) const;
    // Room of a text in its field: labels 15 characters, dial strings 32.
    int MaxLength(int row, int col) const;

    // The text the PBX holds for the cell (the keys table and the dial
    // strings outside the edit); a cell whose text differs is edited and
    // unsent.
    std::string HeldText(int row, int col) const;
    bool CellEdited(int row, int col) const { return Text(row, col) != HeldText(row, col); }
    // Keys of every extension that differ from what the PBX holds, the
    // shown extension's rows included: the view's unsent changes.
    int UnsentKeys() const;
    // Why a cell the row cannot take is tinted: for a number the key names
    // an extension by, that no extension has it and the numbering plan does
    // not dial it; else that the text is not valid for the function. Empty
    // for a valid cell.
    std::string CellProblem(int row, int col) const;
    // Why a cell's number is worth a look (it names no extension of this
    // PBX as the tables hold them now); empty when it is not.
    std::string CellWarning(int row, int col) const;

    // A typed text, one undo step; false when the cell cannot be edited or
    // the text is what it holds. A label holding a character the PBX's code
    // page lacks is refused (std::runtime_error with the reason).
    bool SetText(int row, int col, const std::string& text);

    // Copies all keys of `source` onto the extension shown (checked and saved
    // first); one undo step. Throws std::runtime_error with the reason
    // (invalid rows: wrongdatamsg; an empty source).
    void CopyFrom(const std::string& source);
    // Copies the keys of `source` to every extension of the list; the rows
    // shown are checked and saved first. Throws with wrongextmsg and the
    // numbers when some are no extensions; nothing is copied then.
    void CopyTo(const std::string& source, const std::vector<std::string>& targets);
    // Loads a keys workbook; error lines appended, and the counts of rows
    // applied, unchanged, skipped and refused in `report` when given; one undo
    // step. The rows are made again from the table afterwards, also when the
    // load stops on an error (which is raised again).
    void LoadWorkbook(const std::string& path, std::vector<std::string>& errors, TImportReport* report = nullptr);

    // Changed: either table edited, or a row invalid (it cannot be saved).
    bool DataChanged() const;
    TEditHistory& Edits() { return History; }
    bool Undo();
    bool Redo();

    // "Send to PBX": both working copies committed and written (keys first;
    // the dial strings only when the keys went through). Afterwards both
    // tables are edited again. On success the undo list starts again; on a
    // failure the tables keep the edits as unsent (what the PBX held before
    // stays the tables' own data). Which table failed: FailedTable().
    // `planned` is told the bytes each write will move before it begins (the
    // keys, then the dial strings), for a progress over the whole send.
    // A key of the extension shown that cannot be stored (a row not valid,
    // a number the table cannot encode) is held back alone: the other keys
    // go, the key keeps its texts as an unsent edit, and HeldBackKeys names it.
    bool Send(const std::function<void(int64_t bytes)>& planned = {});
    // "Key 3 of extension 101 was not sent: its parameter 1 \"8999\" is not
    // valid for DSS; correct it and send again." per key held back by the last Send.
    const std::vector<std::string>& HeldBackKeys() const { return HeldBack; }
    // Whether either table holds changes (the rows saved into it).
    bool TablesEdited() const;
    const std::string& FailedTable() const { return Failed; }
    // What each write of the last Send left on the PBX (read back where the
    // PBX did not acknowledge it).
    const std::vector<TTableOutcome>& SendOutcomes() const { return Outcomes; }
    // After a Send that did not complete: which keys now dial another number
    // than before, and that none dials one nobody gave it (or which may).
    const std::vector<std::string>& SendKeysLines() const { return KeysLines; }
    // What the last Send left: every change stored, none, some, or unknown.
    TSendState SendState() const { return State; }
    // The keys the last Send is known to have changed on the PBX: the write
    // acknowledged or a read-back showing them stored. Counted after the
    // send, never before it.
    int SentKeys() const { return Sent; }

    TTableRegistry& Tables() { return Reg; }

private:
    class TTablesCommand;
    struct TRowTexts {
        std::array<std::string, 5> Texts;  // function, parameters 1..3, label
    };
    TRowTexts TextsOf(int row) const;
    static std::string TextOf(const TFlexBtn_VTRitem& item, int col);
    // A typed label in the PBX's code page; throws naming a character it lacks.
    std::string LabelBytes(int row, const std::string& text) const;
    // Gives the row these texts without saving it.
    void ShowTexts(int row, const TRowTexts& texts);
    std::vector<std::vector<ByteString>> WorkingCopies() const;
    // Runs a change of the tables as one undo step.
    template <class F>
    void RecordTablesChange(const std::string& name, F change);

    TTableRegistry& Reg;
    std::string Ext;
    std::vector<std::unique_ptr<TFlexBtn_VTRitem>> Items;
    std::vector<std::string> Refusals;    // per row: LockReason
    std::vector<TRowTexts> Held;          // per row: the texts the PBX holds
    mutable TExtensionNumbersNow Numbers;  // the extensions of this PBX, as the tables hold them now
    TEditHistory History;
    bool SendFailed = false;
    std::string Failed;
    std::vector<TTableOutcome> Outcomes;
    std::vector<std::string> KeysLines;
    TSendState State = TSendState::AllStored;
    int Sent = 0;
    std::vector<std::string> HeldBack;
    // Saves every row the table can take; the others are named in HeldBack
    // and returned with their texts.
    std::vector<std::pair<int, TRowTexts>> SaveStorable();
    // Writes the row into the keys table unless the table shows it so
    // already (rows nobody edited keep their bytes as read).
    void SaveIfChanged(TFlexBtn_VTRitem& item);
    std::string WhyNotValid(int row) const;
};

}  // namespace pbx
