#include "views/qt/view_controls.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace pbx {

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

void AddUndoRedoActions(QWidget* view, std::function<void()> undo, std::function<void()> redo) {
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
        QObject::connect(action, &QAction::triggered, view, a.Run);
    }
}

}  // namespace pbx
