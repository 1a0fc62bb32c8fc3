#pragma once
// TFlexBtnsFrame: the keys view. Choose an extension, edit its programmable
// keys in a grid (choice lists for functions and parameters, invalid texts
// tinted, locked keys grey), copy keys from an extension or to a list, save
// and load workbooks, and send both tables it edits (keys and dial strings).
#include <memory>
#include <string>

#include "flexbuttons/keys_rows.h"
#include "views/qt/frame_base.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;

namespace pbx {

class TEditLinkChooser;
class TFlexBtnListModel;
class TVTRExtensionViewer;

class TFlexBtnsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TFlexBtnsFrame(TViewHost& host);
    ~TFlexBtnsFrame() override;

    // Saves the shown rows into the tables first; changed when either table
    // is edited or a row is invalid.
    bool HasUnsentEdits() override;
    void SetOperationRunning(bool running) override;

    void ApplyBtnClick();
    void CloseBtnClick() { RequestClose(); }
    void SaveBtnClick();
    void ReadBtnClick();
    void CopyFromBtnClick();
    void CopyToBtnClick();
    void UndoEdit();
    void RedoEdit();
    // Shows the keys of an extension as if chosen in the list; false when
    // refused (invalid rows: wrongdatamsg shown).
    bool ChooseExtension(const std::string& number);
    // Shows key `button` (1..84) of the extension, its row current.
    bool ShowKey(const std::string& number, int button);

    // The menu commands (TBaseFrame).
    QString ViewName() const override { return "Flex buttons"; }
    int UnsentCount() const override;
    void UndoCommand() override;
    void RedoCommand() override;
    void CopyCommand() override;
    void PasteCommand() override;
    void FindCommand() override;
    void SendCommand() override { ApplyBtnClick(); }
    void SaveCommand() override { SaveBtnClick(); }
    void LoadCommand() override { ReadBtnClick(); }
    void SaveLayout(TWindowLayout& layout) const override;
    void RestoreLayout(const TWindowLayout& layout) override;

    TKeysRows& Keys() { return *Rows; }
    QTableView* FunctionsGrid() const { return FunctionsVT; }
    TVTRExtensionViewer* Chooser() const { return ExtViewer1.get(); }
    TVTRExtensionViewer* CopySource() const { return ExtViewer2.get(); }

private:
    void ExtensionFocusChanged(const QModelIndex& current, const QModelIndex& previous);
    void ShowChosenExtension(const QModelIndex& current, const QModelIndex& previous);
    void StepHistory(bool back);
    bool CheckTablesRead(const QString& refused);
    // The bodies of the commands, run guarded by their handlers.
    void SendKeys();
    void SaveKeys();
    void LoadKeys();
    void CopyFrom();
    void CopyTo();
    void ShowExtension(const std::string& number);
    void RowsChanged();
    void SyncChanged();

    std::unique_ptr<TKeysRows> Rows;
    QPushButton* ApplyBtn;
    QPushButton* CloseBtn;
    QToolButton* SaveBtn;
    QToolButton* ReadBtn;
    QLineEdit* FindEdit;
    QTableView* ExtensionsVT1;
    QLabel* ExtNumLbl1;
    QTabWidget* PageControl1;
    QTableView* FunctionsVT;
    QTabWidget* PageControl2;
    QTableView* ExtensionsVT2;
    QPushButton* CopyFromBtn;
    QPlainTextEdit* Memo1;
    QPushButton* CopyToBtn;
    QSplitter* Splitter1;
    std::unique_ptr<TVTRExtensionViewer> ExtViewer1, ExtViewer2;
    TFlexBtnListModel* BtnList = nullptr;
    TEditLinkChooser* Editors = nullptr;
    bool Reverting = false;
};

}  // namespace pbx
