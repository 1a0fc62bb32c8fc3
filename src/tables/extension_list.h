#pragma once
// Extension lists for the pickers of the views: number and name of every
// extension that has a number.
#include <string>
#include <vector>

namespace pbx {

class TFlexNumber;
class TMainExtParameters;

// Rows of cell texts (the row list the views edit).
using TStringRows = std::vector<std::vector<std::string>>;

// Empties the list, then appends {number, name in UTF-8} for every record in
// table order whose number decodes to a non-empty text and whose name reads.
void FillExtensionList(const TMainExtParameters& ext, const TFlexNumber& flex, TStringRows& rows);

// Sorts the rows by the text in `column` (missing cells sort as empty),
// ordinal compare with a-z folded to A-Z; rows that compare equal keep their order.
void SortRowsByColumn(TStringRows& rows, int column);

}  // namespace pbx
