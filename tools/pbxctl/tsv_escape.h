#pragma once
// The command line prints text from the PBX through the core's escapes.
#include "tables/printable_text.h"

namespace pbxctl {
using pbx::PbxBytesForTerminal;
using pbx::TsvField;
}  // namespace pbxctl
