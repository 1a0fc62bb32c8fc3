/*
 * Makes the buttons and actions that views share, and arranges actions into context menus. Undo,
 * redo and key actions are attached to a widget and answer their keys only while the focus is in
 * it or its children. YieldShortcuts later takes those keys away from a view's actions but leaves
 * them readable in the menu.
 */
#include "views/qt/view_controls.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace pbx {

// The parent may not be null: its style supplies the icon.
QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap, const char* tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(33, 33);
    b->setIcon(parent->style()->standardIcon(pixmap));
    b->setToolTip(tip);
    return b;
}

QPushButton* BarButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(75, 25);
    return b;
}

QAction* KeyAction(QWidget* owner, const char* name, const char* caption, QKeySequence::StandardKey keys) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    // A standard key becomes one key sequence here, the platform's primary one, even where the
    // platform has several for the same command.
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works through the widget the action is added to; being its child object alone
    // would not make the keys respond.
    owner->addAction(action);
    return action;
}

std::pair<QAction*, QAction*> AddUndoRedoActions(QWidget* view, std::function<void()> undo, std::function<void()> redo) {
    std::vector<QAction*> made;
    const struct {
        const char* Name;
        const char* Caption;
        QKeySequence Keys;
        std::function<void()> Run;
    } actions[] = {{"UndoAction", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), std::move(undo)},
                   {"RedoAction", "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), std::move(redo)}};
    for (const auto& a : actions) {
        auto* action = new QAction(a.Caption, view);
        action->setObjectName(a.Name);
        action->setShortcut(a.Keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        view->addAction(action);
        // The connection keeps its own copy of the function, so it outlives the local array, and
        // it ends with the view.
        QObject::connect(action, &QAction::triggered, view, a.Run);
        made.push_back(action);
    }
    return {made[0], made[1]};
}

// A null entry stands for a separator. Old separators are removed first, so calling this again
// does not pile them up; other actions already on the grid but not in the list stay, ahead of the
// new ones.
void SetContextActions(QWidget* grid, const std::vector<QAction*>& actions) {
    for (QAction* a : grid->actions())
        if (a->isSeparator()) grid->removeAction(a);
    for (QAction* a : actions) {
        if (a == nullptr) {
            auto* separator = new QAction(grid);
            separator->setSeparator(true);
            grid->addAction(separator);
        } else {
            // Taking out an action the grid already has and adding it again moves it to the end,
            // so the menu follows the order of the list.
            grid->removeAction(a);
            grid->addAction(a);
        }
    }
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The caption gets its keys before they are cleared: "Undo" with Ctrl+Z becomes "Undo", a tab and
// "Ctrl+Z". A second call skips such an action, as its shortcut is then empty, so the keys are not
// appended twice.
void YieldShortcuts(QWidget* view) {
    for (QAction* a : view->findChildren<QAction*>()) {
        if (a->shortcut().isEmpty()) continue;
        // A menu shows what follows a tab as the action's keys.
        a->setText(a->text() + '\t' + a->shortcut().toString(QKeySequence::NativeText));
        a->setShortcuts(QList<QKeySequence>());
    }
}

}  // namespace pbx
