/*
 * Creates the view that belongs to a toggle's tag; an unknown tag gives nullptr, so the caller
 * must check before placing the view.
 */
#include "views/qt/view_classes.h"

#include "flexbuttons/qt/frame_FlexButtons.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"

namespace pbx {

TBaseFrame* CreateFrame(int tag, TViewHost& host) {
    switch (tag) {
    case vtExtensions: return new TMainExtFrame(host);
    case vtSpeedDials: return new TSpeedDialFrame(host);
    case vtFlexButtons: return new TFlexBtnsFrame(host);
    default: return nullptr;
    }
}

}  // namespace pbx
