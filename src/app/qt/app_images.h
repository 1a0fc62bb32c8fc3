#pragma once
// The pictures of the main window, drawn rather than shipped as files.
#include <QIcon>
#include <QPixmap>

namespace pbx {

// ImageList_32: 0 connect (plug apart), 1 disconnect (plug joined), 2 test, 3 save all.
QIcon ToolImage(int index);
// ImageList_16: 0 connected (green), 1 disconnected (grey-red).
QPixmap StateImage(int index);

}  // namespace pbx
