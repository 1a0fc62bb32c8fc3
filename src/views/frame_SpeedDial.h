#pragma once
// The rows of the speed-dial view: exactly 1000, cells "#" (0-based), name
// (UTF-8) and number. Written into the table only when the view sends.
#include "views/list_of_stringlist.h"

namespace pbx {

class TSpeedDials;

class TSpeedDialDSlist : public TDoubleStringList {
public:
    enum { colNumber = 0, colName = 1, colDial = 2, ColumnCount = 3 };

    void LoadFromTable(const TSpeedDials& table);
    void SaveToTable(TSpeedDials& table) const;
};

}  // namespace pbx
