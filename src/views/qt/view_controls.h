#pragma once
// The controls every editing view has: the picture buttons of the standard
// layout and the Undo (Ctrl+Z) and Redo (Ctrl+Y) actions.
#include <QStyle>
#include <functional>

class QPushButton;
class QToolButton;
class QWidget;

namespace pbx {

// A flat 33 x 33 picture button with a tool tip.
QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap, const char* tip);
// A push button of the button bar (at least 75 x 25).
QPushButton* BarButton(QWidget* parent, const char* name, const char* caption);
// Ctrl+Z and Ctrl+Y anywhere inside the view.
void AddUndoRedoActions(QWidget* view, std::function<void()> undo, std::function<void()> redo);

}  // namespace pbx
