#include "views/qt/frame_MainExtList.h"

#include <QHeaderView>
#include <QTableView>

#include "editors/editor_filters.h"
#include "editors/qt/combo_edit_link.h"
#include "editors/qt/text_edit_links.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/write_outcome.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/table_registry.h"
#include "views/qt/frozen_column.h"
#include "views/qt/message_boxes.h"
#include "views/qt/send_to_pbx.h"
#include "views/row_import.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

QStringList CosItems() {
    QStringList items;
    for (int i = 1; i <= 64; ++i) items << QString::number(i);
    return items;
}

}  // namespace

TMainExtFrame::TMainExtFrame(TViewHost& host) : TRowsFrame(host, "ExtensionVTR", "Extensions") {
    setObjectName("MainExtFrame");
    TTableRegistry& tables = Host.Tables();
    List.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
    ExtEditor = std::make_unique<TExtensionRowsEditor>(List, *tables.ExtParameters, *tables.FlexNumber);
    SetUpGrid(*ExtEditor, &TExtensionRowsEditor::SortKind, {TMainExtDSlist::colExtension, TMainExtDSlist::colName},
              true);
    // Numbers take digits only; names the bytes of their field in the PBX's code page.
    const TFieldLimit numberLimit = field_limits::ExtensionNumber(), nameLimit = field_limits::ExtensionName();
    SetColumnEditor(TMainExtDSlist::colExtension, new TNumEditLink, &numberLimit);
    auto* names = new TEditEditLink;
    names->SetMaxLength(static_cast<int>(ExtNameChars), CodePageLength);
    names->SetRefusal(NameCharacterProblem);
    SetColumnEditor(TMainExtDSlist::colName, names, &nameLimit);
    SetColumnEditor(TMainExtDSlist::colCOS, new TComboEditLink(CosItems(), false, TComboStyle::DropDownList));
    Grid()->verticalHeader()->setDefaultSectionSize(24);
    // "#" shows 4 digits, numbers up to 8, names all 23 characters, COS 2 digits.
    SizeGridColumns({4, 8, static_cast<int>(ExtNameChars), 2});
    new TFrozenColumn(Grid());
    SetUpReferences();
}

TMainExtFrame::~TMainExtFrame() {
    // Keys a renumbering changed and nobody sent go with the view.
    if (KeysEdited) Host.Tables().FlexButtons->CancelEdit();
}

bool TMainExtFrame::CheckTablesRead(const QString& refused) {
    TTableRegistry& tables = Host.Tables();
    return CheckTablesValid(this, {{tables.FlexNumber, "Flex numbering"}, {tables.ExtParameters, "Extensions"}}, refused);
}

const TPbxBaseData& TMainExtFrame::SentTable() const { return *Host.Tables().ExtParameters; }

void TMainExtFrame::StoreRows(TPbxBaseData& table) { List.SaveToTable(static_cast<TMainExtParameters&>(table), *Host.Tables().FlexNumber); }

void TMainExtFrame::ReloadRows() { List.LoadFromTable(*Host.Tables().ExtParameters, *Host.Tables().FlexNumber); }

std::string TMainExtFrame::ProposedName() const { return ProposedFileName(ExtensionsFileNamePattern); }

void TMainExtFrame::SaveRowsTo(const std::string& path) { List.SaveToWorkbook(path); }

std::string TMainExtFrame::LoadRowsFrom(const std::string& path) {
    return ImportWorkbookIntoRows(path, ExtensionsSheetName, *ExtEditor, false).Message();
}

void TMainExtFrame::SendRows() {
    SyncChanged();
    // Rows the table would refuse stop the send before anything changes.
    const std::vector<std::string> problems = ExtEditor->SendProblems();
    if (!problems.empty()) {
        ShowError(this, MessageText("Nothing was sent. Correct these rows first:" + JoinLines(problems)));
        return;
    }
    TTableRegistry& tables = Host.Tables();
    TMainExtParameters& table = *tables.ExtParameters;
    // A record the table cannot store (a name its code page lacks) stays
    // unsent and is named; the others go.
    TMainExtDSlist work = List;
    if (!StoreForSend(table, work, [&] { return work.SaveToTable(table, *tables.FlexNumber); })) return;
    std::string failure;
    TTableOutcome outcome;
    const bool ok = RunTableWrite(Host, kxtda_consts::extensionsmsg, 2, table, "Extensions", &failure, &outcome);
    // Keys pointed at new numbers follow the numbers, never before them.
    std::string keysFailure;
    TTableOutcome keysOutcome;
    const bool keysOk = !ok || SendRenumberedKeys(keysFailure, keysOutcome);
    AfterSend(ok && keysOk, ok ? "Flex buttons" : "Extensions", ok ? keysFailure : failure,
              [&] { List.LoadFromTable(table, *tables.FlexNumber); }, ok ? &keysOutcome : &outcome);
}

}  // namespace pbx
