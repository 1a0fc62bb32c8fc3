#pragma once
// Every message box of the program goes through here: the texts keep their
// "\r" line breaks, and tests find the boxes as a user would (the active modal
// widget) to answer them.
#include <QString>
#include <string_view>

class QWidget;

namespace pbx {

// A message text of the program as the box shows it ("\r" becomes a line break).
QString MessageText(std::string_view text);

// A modal question with Yes and No; true only for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
void ShowInformation(QWidget* parent, const QString& text);
void ShowError(QWidget* parent, const QString& text);

}  // namespace pbx
