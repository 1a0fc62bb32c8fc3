#pragma once
// The strip under a view's grid: a note while a cell is edited (what the
// field holds, and what typed or pasted input lost) and the view's own line
// (what the last send or command did, or why it did nothing).
#include <QWidget>

class QLabel;

namespace pbx {

class TViewStatus : public QWidget {
    Q_OBJECT
public:
    explicit TViewStatus(QWidget* parent);

    // The view's line: "Extensions: 4 changed records sent to the PBX at 14:02."
    void SetLine(const QString& text);
    QString Line() const;

    // An edit began: the field's limit is shown.
    void BeginEdit(const QString& limit);
    // The edit's input lost characters: the note says so, and stays after
    // the edit until the next one begins.
    void InputFiltered(const QString& note);
    // The edit ended: the limit goes, a note of lost input stays.
    void EndEdit();
    QString Note() const;

private:
    void Show();
    QLabel* NoteLabel;
    QLabel* LineLabel;
    QString Limit, Filtered;
    bool Editing = false;
};

}  // namespace pbx
