#pragma once
// The file dialogs of programme files: "PBX programmes (*.pbxp)" first, all
// files second; ".pbxp" appended when the user types no extension. Qt's own
// dialog, the same on every platform and one tests can drive (object names
// "ProgrammeSaveDialog" and "ProgrammeOpenDialog").
#include <QString>

class QWidget;

namespace pbx {

// The extension of programme files, without the dot.
inline constexpr const char* ProgrammeFileSuffix = "pbxp";

// Proposes the name, asks before overwriting; true and the chosen path on OK.
bool ExecuteProgrammeSaveDialog(QWidget* parent, const QString& caption, QString& fileName);
// The same for a file that must exist.
bool ExecuteProgrammeOpenDialog(QWidget* parent, const QString& caption, QString& fileName);

}  // namespace pbx
