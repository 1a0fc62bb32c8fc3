// The key rules of the text cell editors (plain, number, IP address, mask), one
// table of user actions per editor kind, each run in a real grid.
#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>

#include "editors/qt/text_edit_links.h"
#include "tables/ansi_codepage.h"
#include "editors_fixture.h"

namespace pbx {
namespace {

using test::Retyped;
using test::RunKeyCases;
using test::TEditGrid;
using test::TKeyCase;
using test::Typed;

TEST(EditorKeys, PlainText) {
    // A case gives the cell's text, the user's keys, the text expected afterwards and whether a
    // new text is reported. Its last field, false by default, says that the editor is still open.
    RunKeyCases([] { return new TEditEditLink; },
                {
                    {"Enter commits a changed text", "Reception", Typed(" 2"), "Reception 2", true},
                    {"Enter on an unchanged text raises no new text", "Reception",
                     [](TEditGrid& g) { g.Key(Qt::Key_Return); }, "Reception", false},
                    {"typing the old text back raises no new text", "abc",
                     [](TEditGrid& g) {
                         // The edit begins with the whole text selected, so End is needed first;
                         // otherwise "d" would replace "abc". The commit compares texts: "abcd"
                         // cut back to "abc" counts as unchanged although keys were typed.
                         g.Key(Qt::Key_End);
                         g.Type("d");
                         g.Key(Qt::Key_Backspace);
                         g.Key(Qt::Key_Return);
                     },
                     "abc", false},
                    {"Escape cancels", "abc", Typed("def", Qt::Key_Escape), "abc", false},
                    {"Enter with Shift, Ctrl or Alt is no commit and no line break", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("d");
                         // Each of the three leaves the editor open with "abcd" in it. The cell
                         // still reads "abc" because nothing was committed, and the final true in
                         // this case expects the open editor.
                         g.Key(Qt::Key_Return, Qt::ShiftModifier);
                         g.Key(Qt::Key_Return, Qt::ControlModifier);
                         g.Key(Qt::Key_Enter, Qt::AltModifier);
                     },
                     "abc", false, true},
                    {"Tab commits and leaves for the next cell", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("x");
                         g.Key(Qt::Key_Tab);
                         // Column 2 is the next editable cell, and Tab opens its editor besides
                         // moving to it; an index widget there is the proof.
                         EXPECT_NE(g.View->indexWidget(g.Model.index(0, 2)), nullptr);
                     },
                     "abcx", true},
                    {"Shift+Tab commits; no editable cell lies before it", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("y");
                         g.Key(Qt::Key_Backtab, Qt::ShiftModifier);
                         // Column 0 is not editable and the grid has a single row, so there is
                         // nowhere to go back to and the current cell stays.
                         EXPECT_EQ(g.View->currentIndex(), g.Cell());
                     },
                     "abcy", true},
                    {"Up and Down move the caret left and right", "abc",
                     [](TEditGrid& g) {
                         // Home puts the caret at 0, two Downs move it to 2 and one Up back to 1,
                         // so "X" lands between "a" and "b". In a one-line editor the vertical
                         // keys would otherwise have no use.
                         g.Key(Qt::Key_Home);
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Up);
                         g.Type("X");
                         g.Key(Qt::Key_Return);
                     },
                     "aXbc", true},
                    {"losing the focus commits", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("d");
                         g.FocusElsewhere();
                     },
                     "abcd", true},
                    {"clicking another cell commits", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("d");
                         // The click goes to column 2 of the same row, so the commit comes from
                         // leaving the cell inside the grid, not from leaving the grid as in the
                         // case before.
                         g.ClickOtherCell();
                     },
                     "abcd", true},
                    {"losing the focus unchanged raises nothing", "abc", [](TEditGrid& g) { g.FocusElsewhere(); },
                     "abc", false},
                    {"Enter then the focus loss commits once", "abc",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         g.Type("d");
                         g.Key(Qt::Key_Return);
                         // Enter has already ended the edit, so the move of the focus finds no
                         // editor with a text left to commit.
                         g.FocusElsewhere();
                     },
                     "abcd", true},
                    {"any character is taken", "", Typed("a 1-#"), "a 1-#", true},
                });
}

TEST(EditorKeys, PlainTextLimits) {
    RunKeyCases(
        [] {
            auto* link = new TEditEditLink;
            // The limit holds for what the user adds, not for what the cell already contains.
            // QLineEdit's own maximum length would cut "abcdefgh" to "abcde" on opening, and a
            // plain Enter would then change the cell.
            link->SetMaxLength(5);
            return link;
        },
        {
            {"typing stops at the length limit", "", Typed("abcdefgh"), "abcde", true},
            {"a paste is cut at the limit", "ab",
             [](TEditGrid& g) {
                 g.Key(Qt::Key_End);
                 // "ab" leaves room for three more characters, so "cde" goes in and "fgh" is cut
                 // off; the paste is not refused as a whole.
                 g.Paste("cdefgh");
                 g.Key(Qt::Key_Return);
             },
             "abcde", true},
            {"a longer cell text is shown whole and kept when unchanged", "abcdefgh",
             [](TEditGrid& g) { g.Key(Qt::Key_Return); }, "abcdefgh", false},
        });
    RunKeyCases(
        [] {
            auto* link = new TEditEditLink;
            // Enter still ends the edit, but with the text untouched there is nothing to report.
            link->SetReadOnly(true);
            return link;
        },
        {{"a read-only editor takes no typing", "abc", Typed("def"), "abc", false}});
}

TEST(EditorKeys, DigitsOnly) {
    // Unwanted characters are left out one by one while the rest goes in: "1a2 3-4" becomes
    // "1234". Without the decimal option the point is such a character too, so ".5" typed after
    // "1" gives "15".
    RunKeyCases([] { return new TNumEditLink; },
                {
                    {"digits pass; letters, spaces and minus are swallowed", "", Typed("1a2 3-4"), "1234", true},
                    {"Backspace key works", "123",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         // The digit filter must let editing keys through; Backspace is no digit,
                         // yet it has to work.
                         g.Key(Qt::Key_Backspace);
                         g.Key(Qt::Key_Return);
                     },
                     "12", true},
                    {"Ctrl+X and Ctrl+V work", "1234",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Home);
                         // Shift+Right selects the "1", the cut leaves "234", and the paste at the
                         // end makes "2341". The shortcuts have to pass the filter although X and
                         // V are letters.
                         g.Key(Qt::Key_Right, Qt::ShiftModifier);
                         g.Key(Qt::Key_X, Qt::ControlModifier);
                         g.Key(Qt::Key_End);
                         g.Key(Qt::Key_V, Qt::ControlModifier);
                         g.Key(Qt::Key_Return);
                     },
                     "2341", true},
                    {"pasted text keeps only the digits", "1",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_End);
                         // The paste shrinks to "023", with the line break dropped as well. The
                         // leading zero stays because the editor handles a text of digits, not a
                         // value.
                         g.Paste(" 0-2a3\n");
                         g.Key(Qt::Key_Return);
                     },
                     "1023", true},
                    {"no decimal separator", "1", Typed(".5"), "15", true},
                    {"a cell text that is no number is kept when unchanged", "ab1",
                     [](TEditGrid& g) { g.Key(Qt::Key_Return); }, "ab1", false},
                    {"Escape cancels", "101", Typed("2", Qt::Key_Escape), "101", false},
                });
}

TEST(EditorKeys, DecimalNumber) {
    // The default locale holds for the whole process and stays set after this test. It is set
    // before the links are made so that "." is the separator whatever the system's language.
    QLocale::setDefault(QLocale::c());  // the decimal separator is "."
    // The second argument allows one decimal separator, and just after a digit: in "1.5.2" the
    // first point passes and the second is dropped, giving "1.52".
    RunKeyCases([] { return new TNumEditLink({}, true); },
                {
                    {"one separator after a digit", "", Typed("1.5.2"), "1.52", true},
                    {"no separator first", "", Typed(".5"), "5", true},
                    {"no separator before the text", "5",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Home);
                         // The caret stands before the "5", so the point would come first in the
                         // text and is swallowed. The text is then unchanged and nothing is
                         // reported.
                         g.Type(".");
                         g.Key(Qt::Key_Return);
                     },
                     "5", false},
                });
}

TEST(EditorKeys, DialNumber) {
    RunKeyCases(
        [] {
            // The first argument lists the characters accepted besides digits. QString's
            // conversion wants a std::u32string, hence the copy of the constant.
            auto* link = new TNumEditLink(QString::fromStdU32String(std::u32string(kDialCharacters)));
            link->SetMaxLength(32);
            return link;
        },
        {
            {"digits and dial characters pass", "", Typed("12P3#*[]TF"), "12P3#*[]TF", true},
            {"lower-case letters are swallowed", "", Typed("12a"), "12", true},
            {"other upper-case letters are swallowed", "", Typed("12A"), "12", true},
            {"32 characters at most", "", Typed(QString(40, u'1')), QString(32, u'1'), true},
        });
    // As the speed-dial view sets it up: what would change the number is refused, never left out.
    RunKeyCases(
        [] {
            auto* link = new TNumEditLink(QString::fromStdU32String(std::u32string(kDialCharacters)));
            link->SetMaxLength(32);
            // The filter leaves out what does not fit, which can turn one number into another. The
            // refusal is for characters whose loss would do that: a paste that holds one is turned
            // away whole, while a typed one is refused as a single key.
            link->SetRefusal(DialCharacterProblem);
            return link;
        },
        {
            {"a typed '+' is refused", "", Typed("+41"), "41", true},
            {"a paste holding a '+' is refused whole", "00",
             [](TEditGrid& g) {
                 g.Key(Qt::Key_End);
                 // If just the '+' and the separators were dropped, "4144123" would join the "00"
                 // and make a different number. The paste changes nothing, so Enter reports
                 // nothing.
                 g.Paste("+41 44-123");
                 g.Key(Qt::Key_Return);
             },
             "00", false},
            {"a paste of a written number loses its separators only", "",
             [](TEditGrid& g) {
                 // Brackets, blanks and hyphens do not change what is dialled, so they are left
                 // out without a refusal: "(044) 123-45" becomes "04412345".
                 g.Paste("(044) 123-45");
                 g.Key(Qt::Key_Return);
             },
             "04412345", true},
        });
}

// Typed after the text, letters beyond Latin-1 too (as a keyboard that has them sends them), then Enter.
auto TypedText(const QString& text) {
    // The text is captured by value because the returned action runs after this function has
    // ended.
    return [text](TEditGrid& g) {
        g.Key(Qt::Key_End);
        for (QChar c : text) {
            // Qt's key codes for letters are those of the capitals, so "u" is sent with the code
            // of "U". The event's text keeps the letter as written, and that is what the editor
            // inserts.
            const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // sendEvent delivers before it returns, so events on the stack are fine. The target is
            // looked up for each event, so the keys follow the focus if it moves.
            QApplication::sendEvent(g.KeyTarget(), &press);
            QApplication::sendEvent(g.KeyTarget(), &release);
        }
        g.Key(Qt::Key_Return);
    };
}

TEST(EditorKeys, NameInTheCodePage) {
    RunKeyCases(
        [] {
            auto* link = new TEditEditLink;
            // The length is measured by CodePageLength and not by the count of QString characters,
            // so the limit of 23 applies to the name in the code page.
            link->SetMaxLength(23, CodePageLength);
            // A typed letter that is refused costs just itself: the first letter is missing and
            // "ukasz" is committed.
            link->SetRefusal(NameCharacterProblem);
            return link;
        },
        {
            {"a typed letter the code page lacks is refused", "", TypedText(QString::fromUtf8("\xC5\x81ukasz")), "ukasz",
             true},
            {"a paste holding one is refused whole", "Dr",
             [](TEditGrid& g) {
                 g.Key(Qt::Key_End);
                 // Here the same letter turns the whole paste away, so the cell keeps "Dr" and
                 // does not become "Dr ukasz".
                 g.Paste(QString::fromUtf8(" \xC5\x81ukasz"));
                 g.Key(Qt::Key_Return);
             },
             "Dr", false},
            {"letters of the code page pass", "", TypedText(QString::fromUtf8("Zo\xC3\xAB")), QString::fromUtf8("Zo\xC3\xAB"),
             true},
        });
}

TEST(EditorKeys, IpAddress) {
    // The editor rules on characters as they come: digits, at most three dots, none of them first,
    // and 15 characters at most, the length of four groups of three digits with their dots. It
    // does not ask for a complete address, as fifteen digits without a dot are committed.
    RunKeyCases([] { return new TIpAddrEditLink; },
                {
                    {"an address passes", "", Typed("192.168.1.1"), "192.168.1.1", true},
                    {"a fourth dot is refused", "", Typed("1.2.3.4.5"), "1.2.3.45", true},
                    {"a leading dot is refused", "", Typed(".1"), "1", true},
                    {"a sixteenth character is refused", "", Typed("1234567890123456"), "123456789012345", true},
                    {"letters and spaces are swallowed", "", Typed("10 .a0.b0.1"), "10.0.0.1", true},
                    {"a pasted address is filtered the same way", "",
                     [](TEditGrid& g) {
                         g.Paste(" 10.0.0.1.2x");
                         g.Key(Qt::Key_Return);
                     },
                     "10.0.0.12", true},
                    {"Up and Down move the caret", "1.1.1.1",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Home);
                         // Down moves the caret from 0 to 1, behind the first "1", so the "0"
                         // turns the first group into "10".
                         g.Key(Qt::Key_Down);
                         g.Type("0");
                         g.Key(Qt::Key_Return);
                     },
                     "10.1.1.1", true},
                    {"unchanged raises nothing", "192.168.1.1", [](TEditGrid& g) { g.Key(Qt::Key_Return); },
                     "192.168.1.1", false},
                    {"losing the focus commits", "192.168.1.1",
                     [](TEditGrid& g) {
                         g.Type("0.0.0.2");  // replaces the whole text, selected as the edit begins
                         g.FocusElsewhere();
                     },
                     "0.0.0.2", true},
                });
}

TEST(EditorKeys, Mask) {
    // The mask has three places and shows '_' in the empty ones. "1a2" fills two of them, and the
    // cell gets "12" without the filler.
    RunKeyCases([] { return new TMaskEditLink("000", u'_'); },
                {
                    {"the mask takes digits only", "", Retyped("1a2"), "12", true},
                    {"Escape cancels", "123", Retyped("45", Qt::Key_Escape), "123", false},
                    {"unchanged raises nothing", "123", [](TEditGrid& g) { g.Key(Qt::Key_Return); }, "123", false},
                    {"Up and Down move the caret", "12",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Home);
                         // The caret moves behind the "1", so Delete removes the "2". Had Down not
                         // moved it, the "1" would have gone instead.
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Delete);
                         g.Key(Qt::Key_Return);
                     },
                     "1", true},
                });
}

// In a dialog (the connection settings), Enter and Escape while a cell is
// edited end or cancel the edit; neither reaches the dialog's default button
// or closes the dialog.
TEST(EditorKeys, EnterAndEscapeStayWithTheEditInADialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QTableView(&dialog);
    auto* connect = new QPushButton("Connect", &dialog);
    // As the default button, this one would be clicked by an Enter the editor let through, and the
    // click accepts the dialog.
    connect->setDefault(true);
    layout->addWidget(view);
    layout->addWidget(connect);
    QObject::connect(connect, &QPushButton::clicked, &dialog, &QDialog::accept);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("192.168.1.1"));
    view->setModel(&model);
    // A view does not take ownership of its delegate, so the link gets the view as its parent to
    // be deleted with it.
    view->setItemDelegateForColumn(0, new TIpAddrEditLink(view));
    int finished = 0;
    // QDialog emits finished for accept and for reject, so one counter catches both a stray Enter
    // and a stray Escape.
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();

    // Runs one edit from opening to its ending key. The typed text replaces the old one, which is
    // selected as the edit begins. The ASSERT leaves just this lambda, not the test, and the last
    // check makes sure that the key really closed the editor.
    auto edit = [&](const QString& typed, Qt::Key end) {
        view->setFocus();
        view->setCurrentIndex(model.index(0, 0));
        view->edit(model.index(0, 0));
        QApplication::processEvents();
        QWidget* editor = view->indexWidget(model.index(0, 0));
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, end);
        QApplication::processEvents();
        EXPECT_EQ(view->indexWidget(model.index(0, 0)), nullptr);
    };
    // Escape comes first, so the second edit starts from the same address and its new text can
    // have come from Enter alone.
    edit("10.0.0.1", Qt::Key_Escape);
    EXPECT_EQ(model.item(0, 0)->text(), "192.168.1.1");
    edit("10.0.0.2", Qt::Key_Return);
    EXPECT_EQ(model.item(0, 0)->text(), "10.0.0.2");
    // Two edits have ended by now, one with each key, and the dialog has not been finished by
    // either.
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace pbx
