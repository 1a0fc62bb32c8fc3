#pragma once
// The rows of the extensions view: one per extension record, cells "#"
// (1-based), extension number, name (UTF-8) and COS. The view edits these rows
// and writes them into the table only when it sends to the PBX.
#include "views/list_of_stringlist.h"

namespace pbx {

class TMainExtParameters;
class TFlexNumber;

class TMainExtDSlist : public TDoubleStringList {
public:
    // Column indexes of a row.
    enum { colNumber = 0, colExtension = 1, colName = 2, colCOS = 3, ColumnCount = 4 };

    void LoadFromTable(const TMainExtParameters& table, const TFlexNumber& flex);
    // Writes every row into its record; the table's setters apply their own
    // checks (an unusable number or COS leaves the record's value as it was).
    // Returns the 0-based rows whose number or COS the table refused.
    std::vector<int> SaveToTable(TMainExtParameters& table, const TFlexNumber& flex) const;
};

}  // namespace pbx
