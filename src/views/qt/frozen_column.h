#pragma once
// Keeps a grid's first column ("#") at its left edge while the grid scrolls
// sideways: a second view over the same model and selection shows only that
// column on top of the grid's own, scrolls up and down with it and follows
// its width. Clicks on its header reach the grid's header handler.
#include <QObject>

class QTableView;

namespace pbx {

class TFrozenColumn : public QObject {
    Q_OBJECT
public:
    // Made once the grid has its model and selection model; owned by the grid.
    explicit TFrozenColumn(QTableView* grid);
    QTableView* View() const { return Frozen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    QTableView* Grid;
    QTableView* Frozen;
};

}  // namespace pbx
