// A grid whose cells of one column get different editors, chosen cell by cell,
// keeps each editor's rules; and a view's new-text handler takes the committed
// texts in place of the model.
#include <QComboBox>

#include <gtest/gtest.h>

#include "editors/qt/combo_edit_link.h"
#include "editors/qt/edit_link_chooser.h"
#include "editors/qt/text_edit_links.h"
#include "editors_fixture.h"

namespace pbx {
namespace {

using test::TEditGrid;

TEST(EditorChooser, EachCellKeepsTheRulesOfItsEditor) {
    auto* chooser = new TEditLinkChooser;
    auto* digits = chooser->Adopt(new TNumEditLink);
    auto* choice = chooser->Adopt(new TComboEditLink(QStringList{"None", "Odd", "Even"}, false,
                                                     TComboStyle::DropDownList));
    chooser->SetChoice([digits, choice](const QModelIndex& index) -> TCustomEditLink* {
        switch (index.row()) {
            case 0: return digits;
            case 1: return choice;
            default: return nullptr;  // row 2 is not edited
        }
    });
    TEditGrid grid(chooser, QStringList{"101", "None", "fixed"});
    std::vector<QString> newTexts;
    QObject::connect(chooser, &TEditLinkChooser::NewText,
                     [&newTexts](const QModelIndex&, const QString& text) { newTexts.push_back(text); });

    ASSERT_NE(grid.Begin(0), nullptr);
    grid.Key(Qt::Key_End);
    grid.Type("a2");
    grid.Key(Qt::Key_Return);
    EXPECT_EQ(grid.CellText(0), "1012");
    EXPECT_EQ(grid.Editor(), nullptr);

    ASSERT_NE(qobject_cast<QComboBox*>(grid.Begin(1)), nullptr);
    EXPECT_TRUE(qobject_cast<QComboBox*>(grid.Editor())->view()->isVisible());
    grid.Key(Qt::Key_Down);
    grid.Key(Qt::Key_Return);
    grid.Key(Qt::Key_Return);
    EXPECT_EQ(grid.CellText(1), "Odd");

    ASSERT_NE(grid.Begin(0), nullptr);
    grid.Key(Qt::Key_Escape);  // cancelled: nothing new
    EXPECT_EQ(grid.Begin(2), nullptr);
    EXPECT_EQ(newTexts, (std::vector<QString>{"1012", "Odd"}));
}

TEST(EditorChooser, ANewTextHandlerTakesTheTextInsteadOfTheModel) {
    auto* link = new TNumEditLink;
    std::vector<QString> offered;
    link->SetNewTextHandler([&offered](const QModelIndex&, const QString& text) { offered.push_back(text); });
    TEditGrid grid(link, "100");
    ASSERT_NE(grid.Begin(), nullptr);
    grid.Key(Qt::Key_End);
    grid.Type("1");
    grid.Key(Qt::Key_Return);
    EXPECT_EQ(offered, (std::vector<QString>{"1001"}));
    EXPECT_EQ(grid.CellText(), "100");  // the view refused it: the model was never written
    EXPECT_EQ(grid.ModelWrites, 0);
    EXPECT_EQ(grid.NewTexts.size(), 1u);
}

}  // namespace
}  // namespace pbx
