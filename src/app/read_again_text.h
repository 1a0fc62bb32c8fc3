#pragma once
// What the status bar says after PBX > Read again: every table read, or which
// were read, which one failed or was stopped (and why), and how many the
// read did not reach.
#include <string>

#include "app/Read_all.h"

namespace pbx {

// "Every table was read again from the PBX." when every table is read; else
// "Read again: Flexible numbering and Extensions were read; Speed dials
// failed (no reply within 8000 ms); 4 tables were not read."
std::string ReadAgainText(const TRAlist& list);

}  // namespace pbx
