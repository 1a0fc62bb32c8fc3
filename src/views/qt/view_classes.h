#pragma once
// The views the main window's toggles open, by tag: 0 extensions, 1 speed
// dials, 2 flex buttons.
#include "views/qt/frame_base.h"

namespace pbx {

enum TViewTag : int { vtExtensions = 0, vtSpeedDials = 1, vtFlexButtons = 2 };

// A new view of the tag's class, without parent (the main window places it).
TBaseFrame* CreateFrame(int tag, TViewHost& host);

}  // namespace pbx
