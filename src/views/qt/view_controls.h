#pragma once
// The controls every editing view has: the picture buttons of the standard
// layout and the Undo (Ctrl+Z) and Redo (Ctrl+Y) actions.
#include <QKeySequence>
#include <QStyle>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QPushButton;
class QToolButton;
class QWidget;

namespace pbx {

// A flat 33 x 33 picture button with a tool tip.
QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap, const char* tip);
// A push button of the button bar (at least 75 x 25).
QPushButton* BarButton(QWidget* parent, const char* name, const char* caption);
// An action on the platform's standard keys, answering while the focus is
// inside `owner` (a grid, a view).
QAction* KeyAction(QWidget* owner, const char* name, const char* caption, QKeySequence::StandardKey keys);
// Ctrl+Z and Ctrl+Y anywhere inside the view; the two actions (undo, redo).
std::pair<QAction*, QAction*> AddUndoRedoActions(QWidget* view, std::function<void()> undo, std::function<void()> redo);
// A grid's context menu: the view's actions in this order, with separators
// where an entry is null.
void SetContextActions(QWidget* grid, const std::vector<QAction*>& actions);
// Hands the view's keyboard shortcuts over to the main window, whose menus
// hold the same commands: the view's actions keep their place in its context
// menus and show their keys there, but no longer answer the keys themselves
// (two actions on one key answer neither).
void YieldShortcuts(QWidget* view);

}  // namespace pbx
