#include "views/qt/view_classes.h"

namespace pbx {

TBaseFrame* CreateFrame(int tag, TViewHost& host) {
    // Until a view class exists for a tag, an empty view stands in for it.
    auto* frame = new TBaseFrame(host);
    frame->setObjectName(tag == vtExtensions ? "MainExtFrame" : tag == vtSpeedDials ? "SpeedDialFrame" : "FlexBtnsFrame");
    return frame;
}

}  // namespace pbx
