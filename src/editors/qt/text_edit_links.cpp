// The line-edit cell editors: plain, number, IP address and mask.
#include "editors/qt/text_edit_links.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QValidator>

#include "editors/editor_values.h"

namespace pbx {

// Turns every change of the line edit's text into the filtered change: the
// line edit asks before it takes a new text, and takes the text returned.
class TFilterValidator : public QValidator {
public:
    TFilterValidator(const TEditFilter& filter, QObject* parent) : QValidator(parent), Filter(filter) {}

    State validate(QString& input, int& pos) const override {
        if (input == Before) return Acceptable;
        std::size_t cursor = 0;
        TEditFilter::TOutcome outcome;
        const std::u32string kept = Filter.Apply(Before.toStdU32String(), input.toStdU32String(), &cursor, outcome);
        const QString text = QString::fromStdU32String(kept);
        if ((outcome.Dropped > 0 || outcome.Cut > 0 || !outcome.Refused.empty()) && OnFiltered) OnFiltered(outcome);
        if (text != input) {
            // Caret after the kept insertion, counted in UTF-16 units.
            pos = QString::fromStdU32String(kept.substr(0, cursor)).size();
            input = text;
        }
        return Acceptable;
    }

    // The text the next change starts from.
    QString Before;
    std::function<void(const TEditFilter::TOutcome&)> OnFiltered;

private:
    TEditFilter Filter;
};

TLinkLineEdit::TLinkLineEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (Validator != nullptr) Validator->Before = text;
    });
}

void TLinkLineEdit::SetFilter(const TEditFilter& filter) {
    delete Validator;
    Validator = new TFilterValidator(filter, this);
    Validator->OnFiltered = [this](const TEditFilter::TOutcome& outcome) {
        if (OnFiltered) OnFiltered(outcome);
    };
    Validator->Before = text();
    setValidator(Validator);
}

void TLinkLineEdit::SetCellText(const QString& text) {
    if (Validator != nullptr) Validator->Before = text;
    setText(text);
}

TEditEditLink::TEditEditLink(QObject* parent) : TCustomEditLink(parent) {}

TEditFilter TEditEditLink::Filter() const {
    return Measured(TEditFilter::AnyText(static_cast<std::size_t>(MaxLength_)));
}

QWidget* TEditEditLink::CreateControl(QWidget* parent, const QModelIndex&) const {
    auto* edit = new TLinkLineEdit(parent);
    edit->setFrame(false);
    edit->setReadOnly(ReadOnly_);
    edit->SetFilter(Filter());
    Announce(edit);
    return edit;
}

void TEditEditLink::Announce(TLinkLineEdit* edit) const {
    if (!Limit_) return;
    // The link is the same object for every edit of its column: the signals
    // are its own, emitted on behalf of the editor it made.
    auto* self = const_cast<TEditEditLink*>(this);
    const TFieldLimit limit = *Limit_;
    const QString text = QString::fromStdString(LimitText(limit));
    edit->setToolTip(text);
    // The note counts what the whole edit lost, key by key or pasted.
    edit->OnFiltered = [self, limit, lost = TEditFilter::TOutcome{}](const TEditFilter::TOutcome& outcome) mutable {
        // A refusal is said at once, with its reason; nothing of that change was taken.
        if (!outcome.Refused.empty()) {
            emit self->InputFiltered(QString::fromStdString(limit.Caption + ": " + outcome.Refused + "."));
            return;
        }
        lost.Dropped += outcome.Dropped;
        lost.Cut += outcome.Cut;
        emit self->InputFiltered(QString::fromStdString(limit.Caption + ": " + FilterNote(limit, lost.Dropped, lost.Cut)));
    };
    QObject::connect(edit, &QObject::destroyed, self, [self] { emit self->EditEnded(); });
    emit self->EditBegun(text);
}

QString TEditEditLink::GetText(QWidget* control) const { return static_cast<QLineEdit*>(control)->text(); }

void TEditEditLink::SetText(QWidget* control, const QString& text) const {
    if (auto* edit = qobject_cast<TLinkLineEdit*>(control))
        edit->SetCellText(text);
    else
        static_cast<QLineEdit*>(control)->setText(text);
}

bool TEditEditLink::KeyDown(QWidget* control, QKeyEvent* key) const {
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
    // Up and Down move the caret; in the grid they would leave the cell.
    QKeyEvent move(QEvent::KeyPress, key->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right, key->modifiers());
    QCoreApplication::sendEvent(control, &move);
    return true;
}

namespace {

char32_t LocaleDecimalSeparator() {
    const std::u32string point = QLocale().decimalPoint().toStdU32String();
    return point.empty() ? U'.' : point.front();
}

}  // namespace

TNumEditLink::TNumEditLink(const QString& allowed, bool allowDecimal, QObject* parent)
    : TEditEditLink(parent), Allowed(allowed.toStdU32String()), AllowDecimal(allowDecimal) {}

TEditFilter TNumEditLink::Filter() const {
    return Measured(
        TEditFilter::Number(Allowed, AllowDecimal, LocaleDecimalSeparator(), static_cast<std::size_t>(MaxLength())));
}

TIpAddrEditLink::TIpAddrEditLink(QObject* parent) : TEditEditLink(parent) {}

TEditFilter TIpAddrEditLink::Filter() const { return TEditFilter::IpAddress(); }

TMaskEditLink::TMaskEditLink(const QString& mask, QChar blank, QObject* parent)
    : TEditEditLink(parent), Mask(mask), Blank(blank.isNull() ? QChar(u'_') : blank) {}

QWidget* TMaskEditLink::CreateControl(QWidget* parent, const QModelIndex&) const {
    // The mask decides what may be typed; no character filter beside it.
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setReadOnly(ReadOnly());
    edit->setInputMask(QString::fromStdString(ToLineEditMask(Mask.toStdString())) + u';' + Blank);
    return edit;
}

}  // namespace pbx
