/*
 * Edits a date cell in a QDateEdit and drops its calendar as soon as the edit begins. SetText
 * parses the cell text into a date, and GetText writes the chosen date back as text, which the
 * base class compares with the text at edit start. Parsing and writing both go by the default
 * locale's short format, so the part order read is the one written.
 */
#include "editors/qt/date_edit_link.h"

#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "editors/editor_values.h"

namespace pbx {

namespace {

// The order of the parts in the user's short date format.
TDateOrder LocaleDateOrder() {
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(u'd'), m = format.indexOf(u'M'), y = format.indexOf(u'y');
    // Year-first has to be tested before month-first: in "yyyy-MM-dd" the month also precedes the
    // day (y 0, M 5, d 8), so the next test would claim it.
    if (y >= 0 && d >= 0 && m >= 0 && y < m && y < d) return TDateOrder::YearMonthDay;
    if (d >= 0 && m >= 0 && m < d) return TDateOrder::MonthDayYear;
    return TDateOrder::DayMonthYear;
}

// The short date format with a four-digit year, so the editor shows no
// ambiguous century.
QString EditorFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The check keeps a four-digit year from being doubled, since "yyyy" holds "yy" twice;
    // "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

}  // namespace

TDateEditLink::TDateEditLink(QObject* parent) : TCustomEditLink(parent) {}

QDate TDateEditLink::ReadDate(const QString& text) {
    const QDate today = QDate::currentDate();
    const auto date = ParseDate(text.toStdString(), LocaleDateOrder(), today.year());
    // Today shown for an unreadable cell also becomes the start text in setEditorData, so leaving
    // it untouched stores nothing.
    return date ? QDate(date->Year, date->Month, date->Day) : today;
}

QString TDateEditLink::DateText(const QDate& date) { return QLocale().toString(date, QLocale::ShortFormat); }

QWidget* TDateEditLink::CreateControl(QWidget* parent, const QModelIndex&) const {
    auto* edit = new QDateEdit(parent);
    edit->setFrame(false);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(EditorFormat());
    return edit;
}

// The cell gets the plain short format, not the four-digit-year format the editor displays.
QString TDateEditLink::GetText(QWidget* control) const { return DateText(static_cast<QDateEdit*>(control)->date()); }

void TDateEditLink::SetText(QWidget* control, const QString& text) const {
    static_cast<QDateEdit*>(control)->setDate(ReadDate(text));
}

void TDateEditLink::AfterBegin(QWidget* control) const {
    // Press the calendar button, as a user would: the date edit opens its
    // calendar on a press of its drop-down arrow.
    auto* edit = static_cast<QDateEdit*>(control);
    // With a calendar popup the date edit is drawn like an editable combo box, so the style's
    // combo arrow rectangle locates the button.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
}

}  // namespace pbx
