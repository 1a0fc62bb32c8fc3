#pragma once
// What a view says in place of its data when a table it needs was not read:
// a view never shows a table that was not read as if it were the PBX's.
#include <string>

#include "app/Read_all.h"

namespace pbx {

// "Speed dials: not read (the read stopped at Extensions)", one line per
// table the view needs that is not read ("\r" between lines); empty when the
// view can be shown.
std::string NotReadText(const TRAlist& list, TViewKind view);

}  // namespace pbx
