#pragma once
// The file dialogs of every workbook save and load: Excel 97 files first, all
// files second; ".xls" appended when the user types no extension.
#include <QString>

class QWidget;

namespace pbx {

// "Microsoft Excel 97/2000/XP (*.xls)|*.xls|All files (*.*)|*.*" as the dialog's two filters.
inline constexpr const char* WorkbookFilter = "Microsoft Excel 97/2000/XP (*.xls)|*.xls|All files (*.*)|*.*";

// Proposes the name (with "/" and "\" turned into "."), asks before
// overwriting. True and the chosen path on OK; false and the name unchanged
// on cancel.
bool ExecuteSaveDialog(QWidget* parent, QString& fileName);
// The same for opening: the file must exist.
bool ExecuteOpenDialog(QWidget* parent, QString& fileName);

}  // namespace pbx
