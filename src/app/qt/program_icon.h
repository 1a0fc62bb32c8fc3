#pragma once
// The program's own icon: a desk telephone on a blue tile, drawn rather than
// shipped as a file. The window uses it, and the build renders it into the
// PNG files the desktop's menu shows (tools/icons).
#include <QIcon>
#include <QImage>

namespace pbx {

// The icon drawn at size x size pixels; the keypad is left out below 32
// pixels, where it would only blur.
QImage ProgramIconImage(int size);

// The icon at the sizes a window and a menu ask for.
QIcon ProgramIcon();

// The sizes the icon is drawn at for the desktop's icon theme.
inline constexpr int ProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace pbx
