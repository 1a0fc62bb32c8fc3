#include "views/qt/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "tables/pbx_data_base.h"

namespace pbx {

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\r" + line;
    return text;
}

QString MessageText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

bool AskYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void ShowInformation(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

bool CheckTablesValid(QWidget* parent, std::initializer_list<TNamedTable> tables, const QString& refused) {
    for (const TNamedTable& t : tables) {
        if (t.Table != nullptr && t.Table->IsValid()) continue;
        ShowError(parent, QString("The table \"%1\" was not read from the PBX, or its read failed: %2 is not possible.\n"
                                  "Connect again to read it.")
                              .arg(MessageText(t.Name), refused));
        return false;
    }
    return true;
}

}  // namespace pbx
