#pragma once
// TMergeDialog: the records that both the user and the PBX changed since the
// last read, listed in the user's terms (table, record, field, mine, the
// PBX's); the user chooses per record or for all, "mine" or "the PBX's".
// The other records need no question: the edits of records only the user
// changed are kept, the records only the PBX changed take its value.
#include <QDialog>

#include "programme/edit_merge.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace pbx {

class TMergeDialog : public QDialog {
    Q_OBJECT
public:
    TMergeDialog(TEditMerge& merge, QWidget* parent);

    // Asks for every conflict of the merge (nothing when there is none).
    static void Resolve(TEditMerge& merge, QWidget* parent);

    void ChooseAll(TMergeChoice choice);
    void Choose(int row, TMergeChoice choice);

    void reject() override;  // every record needs a choice: no way out without one

private:
    void Update();
    TEditMerge& Merge;
    QTableWidget* List;
    QLabel* Summary;
    QPushButton* OkBtn;
};

}  // namespace pbx
