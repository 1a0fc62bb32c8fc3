#pragma once
// TDateEditLink: the date editor of grid cells, with its calendar opened as
// the edit begins. The cell holds the date in the user's short date format;
// a cell text is read as day, month, year (in the order of the short date format
// where that is month-first or year-first, so what the editor writes it reads
// back); a text that names no date gives today.
#include <QDate>

#include "editors/qt/edit_link.h"

namespace pbx {

class TDateEditLink : public TCustomEditLink {
    Q_OBJECT
public:
    explicit TDateEditLink(QObject* parent = nullptr);

    // The date a cell text names, today's date when it names none.
    static QDate ReadDate(const QString& text);
    // The cell text of a date: the short date format of the user's locale.
    static QString DateText(const QDate& date);

protected:
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;
    QString GetText(QWidget* control) const override;
    void SetText(QWidget* control, const QString& text) const override;
    void AfterBegin(QWidget* control) const override;
};

}  // namespace pbx
