/*
 * Both entry points run the same Qt file dialog and differ only in the accept mode they pass,
 * which picks the title, the object name and whether the file must exist. The caller's string goes
 * in as the proposed name and is overwritten only after an accepted choice.
 */
#include "workbook/qt/file_dialogs.h"

#include <QFileDialog>

#include "workbook/kxtda_consts.h"

namespace pbx {
namespace {

// "Text (*.x)|*.x|…" as Qt's name filters: each description already names its pattern.
QStringList NameFilters() {
    const QStringList parts = QString(WorkbookFilter).split('|');
    QStringList filters;
    // Descriptions stand at even positions, patterns at odd ones: of the four parts 0 and 2 are
    // kept. The bound i + 1 drops a last description that has no pattern.
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    return filters;
}

bool RunDialog(QWidget* parent, QString& fileName, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? "SaveDialog" : "OpenDialog");
    dialog.setWindowTitle(mode == QFileDialog::AcceptSave ? "Save" : "Open");
    // Qt's own dialog: the same on every platform, and one tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFilters());
    dialog.setDefaultSuffix("xls");
    dialog.setSizeGripEnabled(true);
    if (!fileName.isEmpty()) dialog.selectFile(QString::fromStdString(SanitizeFileName(fileName.toStdString())));
    // Tested before fileName is assigned, so a cancel leaves the caller's name alone.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace

bool ExecuteSaveDialog(QWidget* parent, QString& fileName) { return RunDialog(parent, fileName, QFileDialog::AcceptSave); }

bool ExecuteOpenDialog(QWidget* parent, QString& fileName) { return RunDialog(parent, fileName, QFileDialog::AcceptOpen); }

}  // namespace pbx
