#pragma once
// Extension lists for the pickers of the views: number and name of every
// extension that has a number.
#include "views/list_of_stringlist.h"

namespace pbx {

class TFlexNumber;
class TMainExtParameters;

// Empties the list, then appends {number, name in UTF-8} for every record in
// table order whose number decodes to a non-empty text and whose name reads.
void FillExtensionList(const TMainExtParameters& ext, const TFlexNumber& flex, TDoubleStringList& rows);

// Sorts the rows by the text in `column` (missing cells sort as empty),
// ordinal compare with a-z folded to A-Z; rows that compare equal keep their order.
void SortRowsByColumn(TDoubleStringList& rows, int column);

}  // namespace pbx
