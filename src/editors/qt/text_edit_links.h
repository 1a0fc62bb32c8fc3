#pragma once
// The single-line text editors of grid cells:
//   TEditEditLink   any text, optionally read-only and limited in length
//                   (names: the 23 bytes of their PBX field in its code page);
//   TNumEditLink    only the characters of a set (default the ten digits:
//                   extension numbers; the dial characters: speed dial numbers),
//                   optionally one decimal separator;
//   TIpAddrEditLink an IPv4 address: digits, at most three dots, 15 characters;
//   TMaskEditLink   an input mask.
// In all of them the Up and Down keys move the caret (left, right) instead of
// leaving the cell. The character rules hold for typed and for pasted or dropped
// text alike (editors/editor_filters.h).
#include <QLineEdit>

#include <functional>
#include <optional>

#include "editors/editor_filters.h"
#include "editors/field_limits.h"
#include "editors/qt/edit_link.h"

namespace pbx {

class TFilterValidator;

// The line edit the text links create: it applies an edit filter to every
// change the user makes, while the cell's own text is shown as it is.
class TLinkLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TLinkLineEdit(QWidget* parent = nullptr);
    void SetFilter(const TEditFilter& filter);
    // Told whenever a change of the user's lost characters: refused ones
    // (dropped), those beyond the length limit (cut), or the whole change,
    // refused with its reason.
    std::function<void(const TEditFilter::TOutcome& outcome)> OnFiltered;
    // Shows the cell's text unfiltered (a cell may hold what the editor would
    // not let anyone type).
    void SetCellText(const QString& text);

private:
    TFilterValidator* Validator = nullptr;
};

class TEditEditLink : public TCustomEditLink {
    Q_OBJECT
public:
    explicit TEditEditLink(QObject* parent = nullptr);

    bool ReadOnly() const { return ReadOnly_; }
    void SetReadOnly(bool readOnly) { ReadOnly_ = readOnly; }
    // The longest text the editor takes (0: no limit), in characters or as
    // lengthOf measures it: names SetMaxLength(23, CodePageLength), the bytes
    // of their PBX field.
    int MaxLength() const { return MaxLength_; }
    void SetMaxLength(int maxLength, TEditFilter::TLengthOf lengthOf = {}) {
        MaxLength_ = maxLength < 0 ? 0 : maxLength;
        LengthOf_ = std::move(lengthOf);
    }
    // What the field holds and takes: the editor's tooltip, the text of
    // EditBegun, and the words of InputFiltered's notes.
    void SetLimit(const TFieldLimit& limit) { Limit_ = limit; }
    // Characters refused with a reason, typed or in a paste, instead of being
    // left out: a name's characters the code page lacks, a '+' in a number.
    void SetRefusal(TEditFilter::TRefusal why) { Refusal_ = std::move(why); }

signals:
    // An editor of this link opened; `limit` says what the field holds.
    void EditBegun(const QString& limit);
    // Typed or pasted input lost characters: "3 characters not allowed in a
    // dial number were left out.", or was refused: "Number: '+' refused: ...".
    void InputFiltered(const QString& note);
    // The editor closed.
    void EditEnded();

protected:
    // The characters this kind takes, with the length limit.
    virtual TEditFilter Filter() const;
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;
    QString GetText(QWidget* control) const override;
    void SetText(QWidget* control, const QString& text) const override;
    bool KeyDown(QWidget* control, QKeyEvent* key) const override;

private:
    bool ReadOnly_ = false;
    int MaxLength_ = 0;
    TEditFilter::TLengthOf LengthOf_;
    std::optional<TFieldLimit> Limit_;
    TEditFilter::TRefusal Refusal_;

protected:
    // Tells the view of an opened line edit of this link and follows its filter.
    void Announce(TLinkLineEdit* edit) const;

protected:
    // The filter with this link's length measure and refusals.
    TEditFilter Measured(const TEditFilter& filter) const {
        const TEditFilter measured = LengthOf_ ? filter.MeasuredBy(LengthOf_) : filter;
        return Refusal_ ? measured.Refusing(Refusal_) : measured;
    }
};

class TNumEditLink : public TEditEditLink {
    Q_OBJECT
public:
    // allowed: the characters taken (empty: the ten digits); allowDecimal: one
    // decimal separator of the user's locale after at least one character.
    explicit TNumEditLink(const QString& allowed = {}, bool allowDecimal = false, QObject* parent = nullptr);

protected:
    TEditFilter Filter() const override;

private:
    std::u32string Allowed;
    bool AllowDecimal;
};

class TIpAddrEditLink : public TEditEditLink {
    Q_OBJECT
public:
    explicit TIpAddrEditLink(QObject* parent = nullptr);

protected:
    TEditFilter Filter() const override;
};

class TMaskEditLink : public TEditEditLink {
    Q_OBJECT
public:
    // mask in the settings' mask notation (editors/editor_values.h), blank the
    // character shown in empty places.
    explicit TMaskEditLink(const QString& mask, QChar blank = u'_', QObject* parent = nullptr);

protected:
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;

private:
    QString Mask;
    QChar Blank;
};

}  // namespace pbx
