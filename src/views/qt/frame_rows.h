#pragma once
// TRowsFrame: what the extensions and speed-dial views share: the button bar
// ("Send to PBX", "Close", save and load a workbook), a find box, the grid
// over the core's rows with its sort cycle, Copy (Ctrl+C), Undo (Ctrl+Z) and
// Redo (Ctrl+Y). Each view adds its rows, its editors and its send.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "editors/field_limits.h"
#include "views/qt/frame_base.h"
#include "views/row_editor.h"
#include "views/send_line.h"
#include "views/sort_cycle.h"

class QAction;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace pbx {

class TCustomEditLink;
class TDoubleStringList;
class TPbxBaseData;
class TRowsEditor;
struct TImportReport;
struct TTableOutcome;
class TRowsModel;
class TRowsProxy;

class TRowsFrame : public TBaseFrame {
    Q_OBJECT
public:
    // Chooses the file of a workbook save (save = true, with a proposed name)
    // or load; an empty text when cancelled. Tests replace it.
    using TFileChooser = std::function<QString(QWidget* parent, bool save, const QString& proposed)>;
    static TFileChooser& FileChooser();

    bool HasUnsentEdits() override;
    void AddRowEdits(TUnsentEdits& edits, int model) override;
    void TakeTableEdits() override;

    QTableView* Grid() const { return GridView; }
    TRowsProxy* Proxy() const { return ProxyModel; }
    TRowsModel* Model() const { return RowsModel; }
    const TSortCycle& Sorting() const { return Cycle; }

    void SetOperationRunning(bool running) override;

    // The handlers of the buttons and actions, public for the tests. Each
    // refuses while a PBX operation runs and reports an error of the core in
    // a box instead of letting it reach the event loop.
    void ApplyBtnClick();
    void CloseBtnClick() { RequestClose(); }
    void SaveBtnClick();
    void ReadBtnClick();
    void HeaderClick(int column);
    void CopySelection();
    void UndoEdit();
    void RedoEdit();
    // Pastes the clipboard's text from the current cell on: one cell, or the
    // rows and tab-separated cells of a copied block, as one undo step. A
    // cell the view refuses (a character the code page lacks, a '+' in a
    // number) keeps its text and is named with the reason.
    void PasteCells();

    // The menu commands (TBaseFrame).
    QString ViewName() const override { return QString::fromStdString(Title); }
    int UnsentCount() const override;
    void UndoCommand() override;
    void RedoCommand() override;
    void CopyCommand() override;
    void PasteCommand() override { PasteCells(); }
    void FindCommand() override;
    void SendCommand() override { ApplyBtnClick(); }
    void SaveCommand() override { SaveBtnClick(); }
    void LoadCommand() override { ReadBtnClick(); }
    void SaveLayout(TWindowLayout& layout) const override;
    void RestoreLayout(const TWindowLayout& layout) override;

protected:
    // `title`: the view's name in its lines ("Extensions").
    TRowsFrame(TViewHost& host, const char* gridName, const char* title);
    // Builds the grid once the derived view has its rows and editor.
    void SetUpGrid(TRowsEditor& editor, std::function<TSortKind(size_t)> kindOf, std::vector<size_t> findColumns,
                   bool firstHeaderClickable);
    // The cell editor of a column the rows let the user edit (the frame owns
    // it), with what the column holds: shown in its tooltip and, while it is
    // edited, in a note under the grid, with what typed or pasted input lost.
    void SetColumnEditor(int column, TCustomEditLink* link, const TFieldLimit* limit = nullptr);
    // Widths of the columns in characters of text (0: keep), headers whole.
    void SizeGridColumns(const std::vector<int>& chars);
    // True (after saying so in the view's line) when nothing is unsent;
    // else what the send takes is counted for its line.
    bool NothingToSend();
    // The counted nouns of what a send takes: "4 changed records".
    virtual TSentParts SentParts() const;
    // After any change of the rows: the change flag follows the core.
    void SyncChanged();
    // After "Send to PBX": on success the rows are made again from the table
    // (`reload`) and nothing is unsent; on failure the view says which table
    // the PBX did not take and keeps the edits (still unsent).
    // `outcome`, when known, tells a send whose result is unknown or partial
    // from one the PBX did not take: the line never says "not sent" for those.
    // Records refused when the rows were stored (Store...) stay unsent edits
    // after a good send, and are named.
    void AfterSend(bool ok, const std::string& table, const std::string& failure, const std::function<void()>& reload,
                   const TTableOutcome* outcome = nullptr);
    // Stores the view's rows (`work`, a copy `save` reads) into the table for
    // the send, record by record; false when nothing can go. The refused
    // records are left out of the send's count.
    bool StoreForSend(TPbxBaseData& table, TDoubleStringList& work, const std::function<TImportReport()>& save);

    // "Send to PBX" of the view: its rows stored into its table and sent.
    virtual void SendRows() = 0;
    // Whether the tables the view shows were read (else an error box that
    // names the table and `refused`, and false).
    virtual bool CheckTablesRead(const QString& refused) = 0;
    virtual std::string ProposedName() const = 0;
    // The table "Send to PBX" writes.
    virtual const TPbxBaseData& SentTable() const = 0;
    // Its name as the read of all tables gives it ("Extensions").
    virtual std::string TableName() const = 0;
    // The rows stored into the table (its working copy while editing).
    virtual void StoreRows(TPbxBaseData& table) = 0;
    // The rows made again from the table.
    virtual void ReloadRows() = 0;
    virtual void SaveRowsTo(const std::string& path) = 0;
    // Loads the file into the rows; the message to show afterwards.
    virtual std::string LoadRowsFrom(const std::string& path) = 0;

    TRowsEditor* Editor = nullptr;
    // The grid's context menu entries after Copy and Paste (the extensions
    // view adds "Where used").
    void AddContextAction(QAction* action);
    // A button for the action in the button bar, after "Close".
    void AddBarAction(QAction* action);

private:
    QHBoxLayout* Bar = nullptr;
    void ShowStoredNote(int column, const std::string& given, const std::string& stored);
    // A pasted cell in a message: "# 4, Name 'Łukasz'".
    std::string PastedCellText(size_t row, size_t col, const std::string& given) const;
    std::string Title;
    TSentParts Sending;
    // The records the last store for a send refused: kept as unsent edits.
    std::vector<TRowsEditor::TRowChange> KeptAtSend;
    std::vector<std::string> RefusedAtSend;
    // Rows left out of UnsentCount while the send's count is taken.
    size_t Withheld = 0;
    std::map<int, TFieldLimit> Limits;
    std::vector<QAction*> ContextActions;
    QPushButton* ApplyBtn;
    QPushButton* CloseBtn;
    QToolButton* SaveBtn;
    QToolButton* ReadBtn;
    QLineEdit* FindEdit;
    QTableView* GridView;
    TRowsModel* RowsModel = nullptr;
    TRowsProxy* ProxyModel = nullptr;
    TSortCycle Cycle;
};

}  // namespace pbx
