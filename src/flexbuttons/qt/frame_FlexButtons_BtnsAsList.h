#pragma once
// TFlexBtnListModel: the keys grid's model over the core's keys rows: one row
// per key, columns "#", "Type", "Param 1".."Param 3", "Label"; locked keys in
// the button-face colour, invalid texts tinted.
#include <QAbstractTableModel>
#include <QColor>
#include <QMap>

#include "flexbuttons/keys_rows.h"

namespace pbx {

class TFlexBtnListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TFlexBtnListModel(TKeysRows& rows, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows were made again (another extension, a copy, a load, undo).
    void Reset();
    // While a PBX operation runs no cell can be edited.
    void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
    // What the free text cells hold, for their tooltips: labels, parameters.
    void SetTextTips(const QString& labels, const QString& parameters) {
        Tips[true] = labels;
        Tips[false] = parameters;
    }

signals:
    void RowsEdited();
    // An edit came while the cells were read-only.
    void EditRefusedWhileBusy();
    // The core raised an error for an edit: the text of the error box to show.
    void EditFailed(const QString& text);

private:
    TKeysRows& Rows;
    bool ReadOnly = false;
    QMap<bool, QString> Tips;  // by "is the label"
};

// The tint of an invalid cell.
inline const QColor InvalidCellColour(245, 181, 181);

}  // namespace pbx
