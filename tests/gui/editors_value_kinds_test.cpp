// The key rules of the spin, date and check cell editors, one table of user
// actions per editor kind, each run in a real grid.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDate>
#include <QLocale>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "editors/qt/check_edit_link.h"
#include "editors/qt/date_edit_link.h"
#include "editors/qt/spin_edit_link.h"
#include "editors_fixture.h"

namespace pbx {
namespace {

using test::TEditGrid;
using test::TKeyCase;

// Plays each case in a new grid with a new editor link: the cell starts with the case's text, Do
// sends the user's keys, and the cell text, the raised new texts, the model writes and the open
// editor are checked afterwards. The helpers below build the Do actions, and the three tests
// supply the tables. Because makeLink runs once per case, no state of a link carries over to the
// next row.
void RunCases(const std::function<TCustomEditLink*()>& makeLink, const std::vector<TKeyCase>& cases) {
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditGrid grid(makeLink(), c.CellText);
        // A failure here returns from RunCases, so the remaining rows of this table are not run.
        ASSERT_NE(grid.Begin(), nullptr);
        c.Do(grid);
        EXPECT_EQ(grid.CellText(), c.Expected);
        // A commit that changes the cell has to raise its text once and write the model once. A
        // second event or write fails the case just as a lacking one does.
        EXPECT_EQ(grid.NewTexts.size(), c.NewTextRaised ? 1u : 0u);
        EXPECT_EQ(grid.ModelWrites, c.NewTextRaised ? 1 : 0);
        EXPECT_EQ(grid.Editor() != nullptr, c.StillEditing);
    }
}

// The list is captured by copy because the lambda runs later, from the case table, when this
// call's parameter is gone.
auto Keys(std::vector<Qt::Key> keys) {
    return [keys](TEditGrid& g) {
        for (Qt::Key k : keys) g.Key(k);
    };
}
// Ctrl+A selects the old text first, so the typed text replaces it: "42" over "10" gives 42 rather
// than a mix of both.
auto Retyped(const QString& text, Qt::Key end = Qt::Key_Return) {
    return [text, end](TEditGrid& g) {
        g.Key(Qt::Key_A, Qt::ControlModifier);
        g.Type(text);
        g.Key(end);
    };
}

TEST(EditorKeys, Spin) {
    // Typing is allowed, the step is 5 and the range 0 to 100. Two Downs take 10 over 5 to 0. At
    // 100 an Up changes nothing, so the Enter after it raises no text.
    RunCases([] { return new TSpinEditLink(true, 5, 0, 100); },
             {
                 {"Up steps by the increment, Enter commits", "10", Keys({Qt::Key_Up, Qt::Key_Return}), "15", true},
                 {"Down steps down", "10", Keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}), "0", true},
                 {"typed digits", "10", Retyped("42"), "42", true},
                 {"letters are swallowed", "10", Retyped("4a2"), "42", true},
                 {"the maximum holds", "100", Keys({Qt::Key_Up, Qt::Key_Return}), "100", false},
                 {"Escape cancels", "10", Keys({Qt::Key_Up, Qt::Key_Escape}), "10", false},
                 {"unchanged raises nothing", "10", Keys({Qt::Key_Return}), "10", false},
                 {"Enter with Shift is no commit", "10", [](TEditGrid& g) {
                      g.Key(Qt::Key_Up);
                      // The stepped 15 stays in the open editor while the cell still reads 10,
                      // hence the final true of this row.
                      g.Key(Qt::Key_Return, Qt::ShiftModifier);
                  }, "10", false, true},
                 {"losing the focus commits", "10", [](TEditGrid& g) {
                      g.Key(Qt::Key_Up);
                      g.FocusElsewhere();
                  }, "15", true},
             });
    // With typing off the "7" leaves no trace and Up takes 3 to 4. Had the digit been accepted,
    // the result would be 8.
    RunCases([] { return new TSpinEditLink(false, 1, 0, 9); },
             {
                 {"with typing off only the keys change the value", "3", [](TEditGrid& g) {
                      g.Key(Qt::Key_A, Qt::ControlModifier);
                      g.Type("7");
                      g.Key(Qt::Key_Up);
                      g.Key(Qt::Key_Return);
                  }, "4", true},
             });
    // If 0 and 0 were taken as a real range, -5 could not step down to -6.
    RunCases([] { return new TSpinEditLink; },
             {
                 {"minimum and maximum 0 set no limits", "-5", Keys({Qt::Key_Down, Qt::Key_Return}), "-6", true},
                 {"a text that is no number starts at 0", "abc", Keys({Qt::Key_Up, Qt::Key_Return}), "1", true},
             });
}

// A calendar can exist as a hidden child of the editor, so only a visible one counts as open. The
// caller needs a running edit, since the editor is dereferenced unchecked.
QCalendarWidget* OpenCalendar(TEditGrid& g) {
    for (QCalendarWidget* calendar : g.Editor()->findChildren<QCalendarWidget*>())
        if (calendar->isVisible()) return calendar;
    return nullptr;
}

TEST(EditorKeys, Date) {
    // The default locale is process-wide and has to be set before today and the case table are
    // built, as both format dates with it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // short dates "15.12.26"
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    RunCases([] { return new TDateEditLink; },
             {
                 {"the calendar is open as the edit begins; a day picked in it is committed by Enter",
                  "15.12.2026",
                  [](TEditGrid& g) {
                      QCalendarWidget* calendar = OpenCalendar(g);
                      // This leaves only the lambda; RunCases still makes its own checks
                      // afterwards.
                      ASSERT_NE(calendar, nullptr);
                      EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 15));
                      g.Key(Qt::Key_Right);
                      g.Key(Qt::Key_Return);  // picks the day, closes the calendar
                      EXPECT_EQ(OpenCalendar(g), nullptr);
                      EXPECT_NE(g.Editor(), nullptr);
                      // With the calendar closed, this Return reaches the editor and commits. The
                      // cell then holds the short form 16.12.26, although it began with a
                      // four-digit year.
                      g.Key(Qt::Key_Return);
                  },
                  "16.12.26", true},
                 {"Escape closes the calendar, then cancels", "15.12.2026",
                  [](TEditGrid& g) {
                      g.Key(Qt::Key_Right);
                      // The first Escape is used up by the calendar, so cancelling the edit takes
                      // a second one. The cell keeps its four-digit year, which shows that nothing
                      // was written back.
                      g.Key(Qt::Key_Escape);
                      EXPECT_EQ(OpenCalendar(g), nullptr);
                      EXPECT_NE(g.Editor(), nullptr);
                      g.Key(Qt::Key_Escape);
                  },
                  "15.12.2026", false},
                 {"a date committed unchanged raises nothing", "15.12.26",
                  Keys({Qt::Key_Escape, Qt::Key_Return}), "15.12.26", false},
                 {"a cell read as day, month, year whatever the separators", "1/2/2027",
                  [](TEditGrid& g) {
                      g.Key(Qt::Key_Escape);
                      // Day 1, month 2: the editor shows the date in the locale's form, yet
                      // committing it unchanged leaves the cell's own spelling 1/2/2027.
                      EXPECT_EQ(g.Link->EditorText(g.Editor()), "01.02.27");
                      g.Key(Qt::Key_Return);
                  },
                  "1/2/2027", false},
                 {"a text that names no date shows today", "31.02.2026",
                  [today](TEditGrid& g) {
                      // February has no 31st, so the editor falls back to today. The closing
                      // Escape then leaves the odd text in the cell.
                      g.Key(Qt::Key_Escape);
                      EXPECT_EQ(g.Link->EditorText(g.Editor()), today);
                      g.Key(Qt::Key_Escape);
                  },
                  "31.02.2026", false},
                 {"an empty cell gets today's date when committed after a change", "",
                  [](TEditGrid& g) {
                      g.Key(Qt::Key_Escape);
                      g.Key(Qt::Key_Up);  // the day part steps on
                      g.Key(Qt::Key_Return);
                  },
                  QLocale().toString(QDate::currentDate().addDays(1), QLocale::ShortFormat), true},
                 {"losing the focus commits", "15.12.2026",
                  [](TEditGrid& g) {
                      g.Key(Qt::Key_Left);
                      // Return only takes the 14th from the calendar; the edit is still open, and
                      // the loss of focus is what commits it.
                      g.Key(Qt::Key_Return);
                      g.FocusElsewhere();
                  },
                  "14.12.26", true},
             });
    // Later tests in this process would otherwise format with the German locale. A failed
    // assertion inside RunCases returns only from there, so this line is still reached.
    QLocale::setDefault(QLocale::c());
}

TEST(EditorKeys, Check) {
    // The end state decides, not the number of toggles: two Spaces bring "True" back to where it
    // began, and Enter raises nothing.
    RunCases([] { return new TCheckEditLink; },
             {
                 {"Space toggles, Enter commits the true text", "False", Keys({Qt::Key_Space, Qt::Key_Return}),
                  "True", true},
                 {"and back to the false text", "True", Keys({Qt::Key_Space, Qt::Key_Return}), "False", true},
                 {"unchanged raises nothing", "True", Keys({Qt::Key_Return}), "True", false},
                 {"toggled twice raises nothing", "True",
                  Keys({Qt::Key_Space, Qt::Key_Space, Qt::Key_Return}), "True", false},
                 {"Escape cancels", "False", Keys({Qt::Key_Space, Qt::Key_Escape}), "False", false},
                 {"another text shows unchecked and is kept when unchanged", "maybe",
                  [](TEditGrid& g) {
                      // "maybe" matches neither text, so the box is unchecked, but Enter without a
                      // toggle must not turn it into "False".
                      EXPECT_EQ(qobject_cast<QCheckBox*>(g.Editor())->checkState(), Qt::Unchecked);
                      g.Key(Qt::Key_Return);
                  },
                  "maybe", false},
                 {"losing the focus commits", "False",
                  [](TEditGrid& g) {
                      g.Key(Qt::Key_Space);
                      g.FocusElsewhere();
                  },
                  "True", true},
             });
    RunCases(
        [] {
            auto* link = new TCheckEditLink;
            link->SetAllowGrayed(true);
            // The texts stand for unchecked, checked and grayed, in that order. Space goes from
            // unchecked to grayed and from grayed to checked, so "No" becomes "Maybe" and "Maybe"
            // becomes "Yes".
            link->SetValues("No", "Yes", "Maybe");
            return link;
        },
        {
            {"another text shows grayed where grayed is allowed", "perhaps",
             [](TEditGrid& g) {
                 EXPECT_EQ(qobject_cast<QCheckBox*>(g.Editor())->checkState(), Qt::PartiallyChecked);
                 g.Key(Qt::Key_Return);
             },
             "perhaps", false},
            {"grayed, then checked", "Maybe", Keys({Qt::Key_Space, Qt::Key_Return}), "Yes", true},
            {"unchecked, then grayed", "No", Keys({Qt::Key_Space, Qt::Key_Return}), "Maybe", true},
        });
}

}  // namespace
}  // namespace pbx
