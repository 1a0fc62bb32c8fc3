#include "views/qt/frame_SpeedDial.h"

#include <QTableView>

#include "editors/editor_filters.h"
#include "editors/qt/text_edit_links.h"
#include "programme/write_outcome.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/table_registry.h"
#include "views/qt/frozen_column.h"
#include "views/qt/message_boxes.h"
#include "views/qt/send_to_pbx.h"
#include "views/row_import.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

TSpeedDialFrame::TSpeedDialFrame(TViewHost& host) : TRowsFrame(host, "SpdVTR", "Speed dials") {
    setObjectName("SpeedDialFrame");
    List.LoadFromTable(*Host.Tables().SpeedDials);
    SpdEditor = std::make_unique<TSpeedDialRowsEditor>(List);
    SetUpGrid(*SpdEditor, &TSpeedDialRowsEditor::SortKind,
              {TSpeedDialDSlist::colNumber, TSpeedDialDSlist::colName, TSpeedDialDSlist::colDial}, false);
    // Names and numbers limited to the bytes of their fields and to the PBX's
    // code page; numbers take the dial characters only, typed or pasted.
    auto* names = new TEditEditLink;
    names->SetMaxLength(static_cast<int>(SpeedDialNameChars), CodePageLength);
    names->SetRefusal(NameCharacterProblem);
    const TFieldLimit nameLimit = field_limits::SpeedDialName(), numberLimit = field_limits::SpeedDialNumber();
    SetColumnEditor(TSpeedDialDSlist::colName, names, &nameLimit);
    auto* numbers = new TNumEditLink(QString::fromStdU32String(std::u32string(kDialCharacters)));
    numbers->SetMaxLength(static_cast<int>(SpeedDialNumberChars), CodePageLength);
    // A '+' or a letter would change the number: refused with the reason; separators are left out.
    numbers->SetRefusal(DialCharacterProblem);
    SetColumnEditor(TSpeedDialDSlist::colDial, numbers, &numberLimit);
    // "#" shows 999, names and numbers their whole fields.
    SizeGridColumns({4, static_cast<int>(SpeedDialNameChars), static_cast<int>(SpeedDialNumberChars)});
    new TFrozenColumn(Grid());
}

TSpeedDialFrame::~TSpeedDialFrame() = default;

bool TSpeedDialFrame::CheckTablesRead(const QString& refused) {
    TTableRegistry& tables = Host.Tables();
    return CheckTablesValid(this, {{tables.SpeedDials, "Speed dials"}}, refused);
}

const TPbxBaseData& TSpeedDialFrame::SentTable() const { return *Host.Tables().SpeedDials; }

void TSpeedDialFrame::StoreRows(TPbxBaseData& table) { List.SaveToTable(static_cast<TSpeedDials&>(table)); }

void TSpeedDialFrame::ReloadRows() { List.LoadFromTable(*Host.Tables().SpeedDials); }

std::string TSpeedDialFrame::ProposedName() const { return ProposedFileName(SpeedDialsFileNamePattern); }

void TSpeedDialFrame::SaveRowsTo(const std::string& path) { List.SaveToWorkbook(path); }

std::string TSpeedDialFrame::LoadRowsFrom(const std::string& path) {
    return ImportWorkbookIntoRows(path, SpeedDialsSheetName, *SpdEditor, true).Message();
}

void TSpeedDialFrame::SendRows() {
    TSpeedDials& table = *Host.Tables().SpeedDials;
    // A record the table cannot store exactly stays unsent and is named; the others go.
    TSpeedDialDSlist work = List;
    if (!StoreForSend(table, work, [&] { return work.SaveToTable(table); })) return;
    std::string failure;
    TTableOutcome outcome;
    const bool ok = RunTableWrite(Host, kxtda_consts::speeddialsmsg, 1, table, "Speed dials", &failure, &outcome);
    AfterSend(ok, "Speed dials", failure, [&] { List.LoadFromTable(table); }, &outcome);
}

}  // namespace pbx
