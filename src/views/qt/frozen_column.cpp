/*
 * Keeps the first column of a grid in sight while the others scroll sideways. A second table view
 * lies over the grid's own first column and shows the same model and selection with its other
 * columns hidden. Signals keep scrolling, sizes, sort arrow and clicks in step, and Place fits the
 * overlay to the grid again when its geometry changes.
 */
#include "views/qt/frozen_column.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace pbx {

// The grid needs its model before this runs, since model and selection are taken over once and a
// later setModel on the grid is not followed. The grid is the parent of both objects and deletes
// them with itself.
TFrozenColumn::TFrozenColumn(QTableView* grid) : QObject(grid), Grid(grid) {
    Frozen = new QTableView(grid);
    Frozen->setObjectName(grid->objectName() + "Fixed");
    Frozen->setModel(grid->model());
    // After setModel, which gives a view a selection model of its own. Sharing the grid's makes a
    // row light up across both views.
    Frozen->setSelectionModel(grid->selectionModel());
    Frozen->setFocusPolicy(Qt::NoFocus);
    Frozen->verticalHeader()->hide();
    Frozen->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    Frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Frozen->horizontalHeader()->setSortIndicatorShown(grid->horizontalHeader()->isSortIndicatorShown());
    Frozen->setSelectionBehavior(grid->selectionBehavior());
    Frozen->setSelectionMode(grid->selectionMode());
    Frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars must count in the same unit, rows or pixels, because their values are
    // passed on unchanged.
    Frozen->setVerticalScrollMode(grid->verticalScrollMode());
    Frozen->setStyleSheet("QTableView { border: none; }");
    auto onlyFirst = [this] {
        for (int c = 1; c < Grid->model()->columnCount(); ++c) Frozen->setColumnHidden(c, true);
        Frozen->setColumnWidth(0, Grid->columnWidth(0));
    };
    onlyFirst();
    // A reset of the model shows every column again.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, onlyFirst);
    connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { Place(); });
    // The viewport and the overlay are both children of the grid; the one lying higher is seen.
    Grid->viewport()->stackUnder(Frozen);

    // Up and down together, both ways.
    connect(Frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, Grid->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The two connections do not chase each other: a scroll bar emits valueChanged only when its
    // value really changes.
    connect(Grid->verticalScrollBar(), &QAbstractSlider::valueChanged, Frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical != 0) return;
        Frozen->setColumnWidth(0, size);
        Place();
    });
    connect(Grid->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { Frozen->setRowHeight(logical, size); });
    connect(Grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, Frozen->horizontalHeader(),
            &QHeaderView::setSortIndicator);
    // A click on the fixed "#" header is a click on the grid's.
    connect(Frozen->horizontalHeader(), &QHeaderView::sectionClicked, Grid->horizontalHeader(),
            &QHeaderView::sectionClicked);
    // A click into the fixed column focuses the grid's cell beneath.
    connect(Frozen, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        Grid->setFocus(Qt::MouseFocusReason);
        Grid->setCurrentIndex(index);
    });
    Grid->installEventFilter(this);
    Place();
    Frozen->show();
}

// Watches without consuming: the base class returns false, so the grid still gets its event.
bool TFrozenColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                            event->type() == QEvent::LayoutRequest))
        Place();
    return QObject::eventFilter(watched, event);
}

// With a frame of 1, no row header, a column of 60, a header of 24 and a viewport of 300, the
// overlay sits at (1, 1) and measures 60 by 324.
void TFrozenColumn::Place() {
    // Over the grid's own first column: its header and its cells, left of any
    // scrolled-in column.
    Frozen->setGeometry(Grid->verticalHeader()->width() + Grid->frameWidth(), Grid->frameWidth(),
                        Grid->columnWidth(0), Grid->viewport()->height() + Grid->horizontalHeader()->height());
    // Equal header heights make the first row start at the same level in both views.
    Frozen->horizontalHeader()->setFixedHeight(Grid->horizontalHeader()->height());
}

}  // namespace pbx
