/*
 * Builds the program's modal boxes and the texts they show. The question, information and error
 * boxes differ only in the icon and buttons they hand to RunBox, which blocks until the user
 * answers. Callers convert "\r" texts with MessageText first, as the boxes show their text
 * unchanged.
 */
#include "views/qt/message_boxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

#include "tables/pbx_data_base.h"

namespace pbx {

// The break comes before each line, so the result can be appended straight to a sentence: {"a",
// "b"} gives "\ra\rb", and an empty list adds nothing.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\r" + line;
    return text;
}

QString MessageText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The pair must go first: replacing single "\r" characters before it would turn "\r\n" into
    // two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

namespace {

// A box whose title is never cut: a short text ("Done.") would make it
// narrower than its title bar needs.
QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, QWidget* parent, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    const QString title = QApplication::applicationDisplayName();
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The title's text and room for the title bar's own buttons.
        const int width = std::max(280, box.fontMetrics().horizontalAdvance(title) + 160);
        // A spacer without height in a new last row, spanning every column, makes the layout at
        // least this wide without moving the text or the buttons.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

// No is the default button, so pressing Enter without reading does not confirm.
bool AskYesNo(QWidget* parent, const QString& text) {
    return RunBox(QMessageBox::Question, parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowInformation(QWidget* parent, const QString& text) {
    RunBox(QMessageBox::Information, parent, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void ShowError(QWidget* parent, const QString& text) {
    RunBox(QMessageBox::Critical, parent, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// Stops at the first table that is null or not valid, so the user sees one box at most; an empty
// list passes.
bool CheckTablesValid(QWidget* parent, std::initializer_list<TNamedTable> tables, const QString& refused) {
    for (const TNamedTable& t : tables) {
        if (t.Table != nullptr && t.Table->IsValid()) continue;
        // Both values go into a single arg call, so a "%2" inside a table name would not be taken
        // for a placeholder.
        ShowError(parent, QString("The table \"%1\" was not read from the PBX, or its read failed: %2 is not possible.\n"
                                  "Connect again to read it.")
                              .arg(MessageText(t.Name), refused));
        return false;
    }
    return true;
}

}  // namespace pbx
