#pragma once
// The "Where used" list of an extension's number: one line per key, NDSS
// key or speed dial that names it; "Go to" (or a double-click, or Enter)
// closes the list and shows the chosen place.
#include <QDialog>
#include <vector>

#include "views/where_used.h"

class QListWidget;

namespace pbx {

class TWhereUsedDialog : public QDialog {
    Q_OBJECT
public:
    TWhereUsedDialog(const QString& number, std::vector<TUsePlace> uses, QWidget* parent);
    // The place chosen; null when none was (or it has nowhere to go).
    const TUsePlace* Chosen() const;
    QListWidget* List() const { return Uses; }

private:
    std::vector<TUsePlace> Places;
    QListWidget* Uses;
};

}  // namespace pbx
