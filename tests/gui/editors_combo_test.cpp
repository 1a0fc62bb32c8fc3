// The key rules of the choice cell editor: the list drops down at once, Enter
// and Escape act in the dropped list first and on the edit after, the styles
// (pick only, free typing with completion or a narrowed list, the simple style
// with its list below), and no new text for an unchanged choice.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include "editors/qt/combo_edit_link.h"
#include "editors_fixture.h"

namespace pbx {
namespace {

using test::RunKeyCases;
using test::TEditGrid;
using test::TKeyCase;

// Item text n sits at index n - 1, so "5" is index 4 and "64" is index 63; the pick-only cases
// below count their arrow steps from that.
QStringList ClassesOfService() {
    QStringList items;
    for (int i = 1; i <= 64; ++i) items << QString::number(i);
    return items;
}

// Null both when the edit has ended and when the open editor is no QComboBox, so cases that call
// through it directly need the choice editor still open.
QComboBox* Combo(TEditGrid& g) { return qobject_cast<QComboBox*>(g.Editor()); }
// The null test comes first so that this can also be asked after the edit has ended; the answer is
// then false.
bool ListDown(TEditGrid& g) { return Combo(g) != nullptr && Combo(g)->view()->isVisible(); }

TEST(EditorKeys, ComboPickOnly) {
    // The grid makes the link a child of its view and so destroys it with the view; a factory that
    // builds a new link per call keeps one grid from getting another's deleted link.
    RunKeyCases([] { return new TComboEditLink(ClassesOfService(), false, TComboStyle::DropDownList); },
                {
                    {"the list is down at once; Enter in it selects, Enter again commits", "5",
                     [](TEditGrid& g) {
                         EXPECT_TRUE(ListDown(g));
                         // "5" is index 4, so one step down highlights index 5, "6". The first
                         // Enter goes to the dropped list, takes "6" into the box and closes the
                         // list, while the model still holds "5".
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Return);
                         EXPECT_FALSE(ListDown(g));
                         EXPECT_NE(g.Editor(), nullptr);  // the edit goes on
                         EXPECT_EQ(g.CellText(), "5");
                         // With no popup left, the key target is the focused editor, so this
                         // second Enter reaches the edit itself and writes "6".
                         g.Key(Qt::Key_Return);
                     },
                     "6", true},
                    {"Escape in the list closes it; Escape again cancels", "5",
                     [](TEditGrid& g) {
                         // The highlight moves to "6" in the list, but Escape there drops the move
                         // together with the list; the edit stays open.
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Escape);
                         EXPECT_FALSE(ListDown(g));
                         EXPECT_NE(g.Editor(), nullptr);
                         // This step makes a real change in the box, "5" to "6", so the last
                         // Escape has something to throw away and the case proves more than an
                         // untouched edit would.
                         g.Key(Qt::Key_Down);  // the closed box steps to the next item
                         g.Key(Qt::Key_Escape);
                     },
                     "5", false},
                    {"a long list shows at most 16 items and scrolls, as wide as its items", "1",
                     [](TEditGrid& g) {
                         QAbstractItemView* view = Combo(g)->view();
                         ASSERT_TRUE(view->isVisible());
                         // The bound leaves two rows for the frame: with rows 20 pixels high, 16
                         // items take 320 and the limit is 360, while the 64 items unscrolled
                         // would need 1280.
                         EXPECT_LT(view->height(), 18 * view->sizeHintForRow(0));
                         EXPECT_TRUE(view->verticalScrollBar()->isVisible());
                         EXPECT_GE(view->width(), view->fontMetrics().horizontalAdvance("64"));
                         // The first Escape closes the list, the second cancels the edit; one
                         // alone would leave the editor open.
                         g.Key(Qt::Key_Escape);
                         g.Key(Qt::Key_Escape);
                     },
                     "1", false},
                    {"choosing the same item raises no new text", "64",
                     [](TEditGrid& g) {
                         // Enter in the list picks the current item, "64", again. The commit that
                         // follows finds the same text as in the cell, so it reports nothing.
                         g.Key(Qt::Key_Return);
                         g.Key(Qt::Key_Return);
                     },
                     "64", false},
                    {"losing the focus commits the choice", "1",
                     [](TEditGrid& g) {
                         // Two steps from index 0 reach index 2, "3". Enter then closes the list
                         // without committing, which leaves the commit to the loss of focus.
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Return);
                         g.FocusElsewhere();
                     },
                     "3", true},
                    {"clicking another cell commits the choice", "1",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Down);
                         g.Key(Qt::Key_Return);
                         g.ClickOtherCell();
                     },
                     "2", true},
                    {"a text that is no item shows no selection", "99",
                     [](TEditGrid& g) {
                         // "99" lies beyond the last item, "64". The pick-only style cannot show a
                         // text outside its list, so the box is blank although the cell is not.
                         EXPECT_EQ(Combo(g)->currentIndex(), -1);
                         EXPECT_EQ(g.Link->EditorText(g.Editor()), "");
                         g.Key(Qt::Key_Escape);
                         // Committing with nothing chosen must not write the blank text over "99";
                         // the cell keeps a value the list does not know.
                         g.Key(Qt::Key_Return);
                     },
                     "99", false},
                    {"the items are offered in their order, 1 to 64", "1",
                     [](TEditGrid& g) {
                         ASSERT_EQ(Combo(g)->count(), 64);
                         EXPECT_EQ(Combo(g)->itemText(0), "1");
                         // Sorted as text, "10" would follow "1" at index 1; finding it at index 9
                         // shows that the given order was kept.
                         EXPECT_EQ(Combo(g)->itemText(9), "10");
                         EXPECT_EQ(Combo(g)->itemText(63), "64");
                         g.Key(Qt::Key_Escape);
                         g.Key(Qt::Key_Escape);
                     },
                     "1", false},
                });
}

TEST(EditorKeys, ComboFreeTyping) {
    // The order and the mixed case matter: "b" must find Banana before Blueberry, and "a" must
    // find both apple and Apricot.
    const QStringList fruit{"Banana", "apple", "Blueberry", "Apricot"};
    RunKeyCases([fruit] { return new TComboEditLink(fruit, false, TComboStyle::DropDown); },
                {
                    {"typing completes to the first item beginning so, in any case, tail selected", "",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Escape);  // close the list
                         g.Type("b");
                         QLineEdit* edit = Combo(g)->lineEdit();
                         // The typed "b" takes the item's capital. The part the user did not type
                         // is selected, so the next key replaces it: "B" and "l" make "Bl", which
                         // moves the match on to Blueberry.
                         EXPECT_EQ(edit->text(), "Banana");
                         EXPECT_EQ(edit->selectedText(), "anana");
                         g.Type("l");
                         EXPECT_EQ(edit->text(), "Blueberry");
                         EXPECT_EQ(edit->selectedText(), "ueberry");
                         // Enter commits the whole completed text, the selected tail included,
                         // though just two letters were typed.
                         g.Key(Qt::Key_Return);
                     },
                     "Blueberry", true},
                    {"typing at once, with the list down, goes into the text and the list follows it", "",
                     [](TEditGrid& g) {
                         ASSERT_TRUE(ListDown(g));
                         // The keys go to the dropped list here, as it holds the focus, so the
                         // link has to pass them on to the text. Row 2 is Blueberry, the first
                         // item that begins with "bl".
                         g.Type("bl");
                         EXPECT_EQ(Combo(g)->lineEdit()->text(), "Blueberry");
                         EXPECT_EQ(Combo(g)->view()->currentIndex().row(), 2);
                         // Erasing must not complete again, or the tail would come straight back
                         // and the text could never be shortened.
                         g.Key(Qt::Key_Backspace);                       // erases the completed tail
                         EXPECT_EQ(Combo(g)->lineEdit()->text(), "Bl");  // in the item's spelling
                         g.Key(Qt::Key_Escape);                          // closes the list
                         EXPECT_FALSE(ListDown(g));
                         // The text is still "Bl" after the list closes. From "Bla" on no item
                         // matches, so nothing is added and "Blackberry" stays as typed.
                         g.Type("ackberry");
                         g.Key(Qt::Key_Return);
                     },
                     "Blackberry", true},
                    {"a text that is no item is kept as typed", "",
                     [](TEditGrid& g) {
                         g.Key(Qt::Key_Escape);
                         g.Type("Cherry");
                         g.Key(Qt::Key_Return);
                     },
                     "Cherry", true},
                    {"the cell's text comes in as it is", "Mango",
                     [](TEditGrid& g) {
                         EXPECT_EQ(Combo(g)->currentText(), "Mango");
                         g.Key(Qt::Key_Escape);
                         g.Key(Qt::Key_Return);
                     },
                     "Mango", false},
                });
    RunKeyCases(
        [fruit] {
            auto* link = new TComboEditLink(fruit, false, TComboStyle::DropDown);
            // In this mode a typed text hides the rows that do not match instead of being
            // completed. Hidden rows keep their numbers, so the checks can use the places in the
            // fruit list.
            link->SetAutoCompleteMode(TAutoCompleteMode::Limit);
            return link;
        },
        {
            {"Limit narrows the list to the items that begin with the text", "",
             [](TEditGrid& g) {
                 g.Key(Qt::Key_Escape);
                 g.Type("a");
                 auto* list = qobject_cast<QListView*>(Combo(g)->view());
                 ASSERT_NE(list, nullptr);
                 EXPECT_TRUE(list->isRowHidden(0));             // Banana
                 EXPECT_FALSE(list->isRowHidden(1));            // apple
                 EXPECT_TRUE(list->isRowHidden(2));             // Blueberry
                 EXPECT_FALSE(list->isRowHidden(3));            // Apricot
                 EXPECT_EQ(Combo(g)->lineEdit()->text(), "a");  // no completion
                 // With the text empty again, each item begins with it and the four rows come
                 // back. The text also equals the cell's, so Enter reports nothing.
                 g.Key(Qt::Key_Backspace);
                 for (int row = 0; row < 4; ++row) EXPECT_FALSE(list->isRowHidden(row));
                 g.Key(Qt::Key_Return);
             },
             "", false},
        });
}

TEST(EditorKeys, ComboSortedAndCommaItems) {
    // This constructor takes one comma-separated text; the quotes keep the blank inside "7 bits"
    // and are not part of the item. No grid takes this link over, so it can live on the stack.
    TComboEditLink link("\"7 bits\",\"8 bits\"", false, TComboStyle::DropDownList);
    EXPECT_EQ(link.PickList(), (QStringList{"7 bits", "8 bits"}));
    RunKeyCases(
        [] {
            // The flag set to true asks for sorting. By character code "C" would come before "a";
            // without regard to case the order is a, b, C, and the cell's "C" is found at its new
            // index, 2.
            return new TComboEditLink(QStringList{"b", "C", "a"}, true, TComboStyle::DropDownList);
        },
        {{"a sorted list is in order whatever the case", "C",
          [](TEditGrid& g) {
              EXPECT_EQ(Combo(g)->itemText(0), "a");
              EXPECT_EQ(Combo(g)->itemText(1), "b");
              EXPECT_EQ(Combo(g)->itemText(2), "C");
              EXPECT_EQ(Combo(g)->currentIndex(), 2);
              g.Key(Qt::Key_Up);
              g.Key(Qt::Key_Return);
              g.Key(Qt::Key_Return);
          },
          "b", true}});
}

TEST(EditorKeys, ComboSimple) {
    RunKeyCases(
        [] {
            // In this style the list is part of the editor and not a popup, so a single Enter or
            // Escape ends the edit.
            return new TComboEditLink(QStringList{"None", "Odd", "Even"}, false, TComboStyle::Simple);
        },
        {
            {"the editor is 104 pixels taller than its cell, with the list shown", "Odd",
             [](TEditGrid& g) {
                 const QRect cell = g.View->visualRect(g.Cell());
                 // The height is measured against the cell the editor covers, with two pixels of
                 // tolerance.
                 EXPECT_GE(g.Editor()->height(), cell.height() + TComboEditLink::kSimpleListHeight - 2);
                 auto* list = g.Editor()->findChild<QListView*>();
                 ASSERT_NE(list, nullptr);
                 EXPECT_TRUE(list->isVisible());
                 // From "Odd" at index 1 the step leads to "Even" at index 2.
                 g.Key(Qt::Key_Down);  // walks the list
                 g.Key(Qt::Key_Return);
             },
             "Even", true},
            {"free typing, Escape cancels", "Odd",
             [](TEditGrid& g) {
                 g.Type("Mark");
                 g.Key(Qt::Key_Escape);
             },
             "Odd", false},
            {"typing completes to an item", "",
             [](TEditGrid& g) {
                 g.Type("e");
                 g.Key(Qt::Key_Return);
             },
             "Even", true},
            {"losing the focus commits", "",
             [](TEditGrid& g) {
                 // "No" is completed to "None", and the loss of focus commits the completed text
                 // just as Enter would.
                 g.Type("No");
                 g.FocusElsewhere();
             },
             "None", true},
        });
}

}  // namespace
}  // namespace pbx
