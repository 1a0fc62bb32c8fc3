#pragma once
// How a grid marks a cell: edited and not yet sent (a tint and a mark
// beside the text, so colour is not the only sign), a number worth a look (a
// warning tint), and the tooltips that say why.
#include <QBrush>
#include <QIcon>
#include <QString>

namespace pbx {

QBrush EditedCellBrush();
QBrush WarningCellBrush();
// The small mark drawn before an edited cell's text.
QIcon EditedCellMark();
// "Edited, not yet sent to the PBX (the PBX holds "Reception")."
QString EditedCellTip(const QString& held);

}  // namespace pbx
