/*
 * Runs one shared Qt file dialog in save or open mode for programme files and hands back the
 * chosen path.
 */
#include "programme/qt/programme_file_dialogs.h"

#include <QFileDialog>

namespace pbx {

namespace {

// fileName is both the proposal and the result: a non-empty value is preselected, and it is
// overwritten only when a file was chosen. After a cancel the caller's value is unchanged.
bool RunDialog(QWidget* parent, const QString& caption, QString& fileName, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? "ProgrammeSaveDialog" : "ProgrammeOpenDialog");
    dialog.setWindowTitle(caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({QString("PBX programmes (*.%1)").arg(ProgrammeFileSuffix), "All files (*)"});
    dialog.setDefaultSuffix(ProgrammeFileSuffix);
    dialog.setSizeGripEnabled(true);
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    // The test for an empty selection guards constFirst below, which needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace

bool ExecuteProgrammeSaveDialog(QWidget* parent, const QString& caption, QString& fileName) {
    return RunDialog(parent, caption, fileName, QFileDialog::AcceptSave);
}

bool ExecuteProgrammeOpenDialog(QWidget* parent, const QString& caption, QString& fileName) {
    return RunDialog(parent, caption, fileName, QFileDialog::AcceptOpen);
}

}  // namespace pbx
