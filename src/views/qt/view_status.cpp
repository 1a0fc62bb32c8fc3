#include "views/qt/view_status.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pbx {

TViewStatus::TViewStatus(QWidget* parent) : QWidget(parent) {
    setObjectName("ViewStatus");
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName("EditNote");
    NoteLabel->setWordWrap(true);
    QFont italic = NoteLabel->font();
    italic.setItalic(true);
    NoteLabel->setFont(italic);
    LineLabel = new QLabel(this);
    LineLabel->setObjectName("SendLine");
    LineLabel->setWordWrap(true);
    LineLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(1);
    // Both lines keep their room, so the grid does not move when a note comes.
    NoteLabel->setMinimumHeight(NoteLabel->fontMetrics().height());
    LineLabel->setMinimumHeight(LineLabel->fontMetrics().height());
    layout->addWidget(NoteLabel);
    layout->addWidget(LineLabel);
    Show();
}

void TViewStatus::SetLine(const QString& text) {
    LineLabel->setText(text);
    Show();
}

QString TViewStatus::Line() const { return LineLabel->text(); }

void TViewStatus::BeginEdit(const QString& limit) {
    Editing = true;
    Limit = limit;
    Filtered.clear();
    Show();
}

void TViewStatus::InputFiltered(const QString& note) {
    Filtered = note;
    Show();
}

void TViewStatus::EndEdit() {
    Editing = false;
    Show();
}

QString TViewStatus::Note() const { return NoteLabel->text(); }

void TViewStatus::Show() {
    QString note = Editing ? Limit : QString();
    if (!Filtered.isEmpty()) note += (note.isEmpty() ? "" : "  ") + Filtered;
    NoteLabel->setText(note);
}

}  // namespace pbx
