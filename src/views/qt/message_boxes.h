#pragma once
// Every message box of the program goes through here: the texts keep their
// "\r" line breaks, and tests find the boxes as a user would (the active modal
// widget) to answer them.
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace pbx {

class TPbxBaseData;

// Each line after a "\r" line break, for a message that lists rows.
std::string JoinLines(const std::vector<std::string>& lines);

// A message text of the program as the box shows it ("\r" becomes a line break).
QString MessageText(std::string_view text);

// A modal question with Yes and No; true only for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
void ShowInformation(QWidget* parent, const QString& text);
void ShowError(QWidget* parent, const QString& text);

// Refuses an operation on tables that do not hold what the PBX holds (never
// read, or their read failed): shows an error naming the first such table
// and what was refused, and returns false; true when every table is valid.
struct TNamedTable {
    const TPbxBaseData* Table;
    std::string_view Name;  // "Extensions"
};
bool CheckTablesValid(QWidget* parent, std::initializer_list<TNamedTable> tables, const QString& refused);

}  // namespace pbx
