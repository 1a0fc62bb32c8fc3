// The differences view as a user works it: a group per view with the rows
// below, a click on a row's box checks the rows that go with it and shows the
// view's box partly checked, a click on a view's box checks all its rows,
// the filter hides what does not match, the count line follows, "Copy as
// text" copies the checked rows shown, and the action needs a checked row.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "programme/qt/differences_view.h"
#include "support/programme_edits.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"

namespace pbx {
namespace {

class DifferencesViewTest : public ::testing::Test {
protected:
    DifferencesViewTest()
        : Base(test::GeneratedProgramme(5, 21)),
          Model(Base, "the PBX", test::EditedProgramme(Base, [](TTableRegistry& r) {
                    r.ExtParameters->SetExtName(0, "Anne");
                    r.SpeedDials->SetSpeedDial(17, "0123", "Bob");
                    test::SetProgrammeKey(r, 0, 5, "One touch", "123#");
                }),
                "file.pbxp"),
          View(Model, "Send the checked changes") {}

    std::size_t Row(const std::string& start) {
        for (std::size_t i = 0; i < Model.Rows().size(); ++i)
            if (Model.Rows()[i].Diff.Line.rfind(start, 0) == 0) return i;
        ADD_FAILURE() << start;
        return 0;
    }
    std::size_t Group(const std::string& name) {
        for (std::size_t g = 0; g < Model.Groups().size(); ++g)
            if (Model.Groups()[g] == name) return g;
        ADD_FAILURE() << name;
        return 0;
    }
    // A click on an item's check box.
    void Click(QTreeWidgetItem* item) {
        item->setCheckState(TDifferencesView::colView,
                            item->checkState(TDifferencesView::colView) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    TProgrammeFile Base;
    TProgrammeDifferences Model;
    TDifferencesView View;
};

TEST_F(DifferencesViewTest, ChecksFollowTheLinksAndTheGroups) {
    QTreeWidget* tree = View.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(Model.Groups().size()));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Extensions (1)");
    const std::size_t key = Row("extension 100 key 5"), string = Row("dial string");
    EXPECT_EQ(View.RowItem(key)->text(TDifferencesView::colRecord), "extension 100 key 5");
    EXPECT_EQ(View.RowItem(key)->text(TDifferencesView::colNew), "One touch 123#");
    // The column names the string it goes with; the tooltip says why.
    EXPECT_EQ(View.RowItem(key)->text(TDifferencesView::colNote).toStdString(),
              "with " + Model.Rows()[string].Diff.Record);
    EXPECT_NE(View.RowItem(key)->toolTip(TDifferencesView::colNote).indexOf("sent together"), -1);

    Click(View.RowItem(string));
    EXPECT_EQ(View.RowItem(key)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(View.GroupItem(Group("Keys"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(View.CountText().toStdString(), "4 changes in 4 views; 2 checked");

    Click(View.GroupItem(Group("Keys")));
    EXPECT_EQ(View.RowItem(string)->checkState(0), Qt::Checked);
    Click(View.RowItem(Row("extension 100: name")));
    EXPECT_EQ(View.GroupItem(Group("Extensions"))->checkState(0), Qt::Unchecked);

    for (std::size_t g = 0; g < Model.Groups().size(); ++g) View.SetGroupChecked(g, false);
    EXPECT_FALSE(View.ActionButton()->isEnabled());
    View.SetRowChecked(Row("speed dial"), true);
    EXPECT_TRUE(View.ActionButton()->isEnabled());
}

TEST_F(DifferencesViewTest, FilterCountAndCopyAsText) {
    auto* filter = View.findChild<QLineEdit*>("DifferencesFilter");
    ASSERT_NE(filter, nullptr);
    filter->setText("BOB");
    for (std::size_t g = 0; g < Model.Groups().size(); ++g)
        EXPECT_EQ(View.GroupItem(g)->isHidden(), Model.Groups()[g] != "Speed dials") << Model.Groups()[g];
    EXPECT_EQ(View.findChild<QLabel*>("DifferencesCount")->text().toStdString(),
              "4 changes in 4 views; 4 checked; 1 shown");
    View.findChild<QPushButton*>("CopyDifferencesBtn")->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Differences from the PBX to file.pbxp:\nspeed dial 17: (empty) -> \"Bob\" 0123\n");
    filter->clear();
    View.SetRowChecked(Row("speed dial"), false);
    View.CopyAsText();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Model.Text(Model.CheckedRows()));
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 4);
}

}  // namespace
}  // namespace pbx
