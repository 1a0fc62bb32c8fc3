// The three views over tables that hold less than their layout: no blocks,
// empty blocks, blocks cut inside a record. Each view opens, draws every row,
// takes an edit where a row can hold one, and a send is refused or fails with
// a message: nothing throws out of the view.
#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/keys_tables.h"
#include "support/sim_view_host.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/simple_view_host.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::TUserAnswers;

enum class Shape { NoBlocks, EmptyBlocks, CutInARecord };

struct Case {
    const char* Name;
    TViewTag View;
    const char* Table;  // the table brought into the shape
    Shape Form;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class ViewsOverShortTables : public ::testing::TestWithParam<Case> {
protected:
    ViewsOverShortTables() : Spd(T.Comm, &T.Registry) {
        Spd.Blocks[0] = ByteString(TSpeedDials::EntryCount * TSpeedDials::RecSize, '\xFF');
        Spd.SetSpeedDial(0, "0123", "First");
        T.Registry.SpeedDials = &Spd;
    }

    TPbxBaseData& Table(const std::string& name) {
        if (name == "speed dials") return Spd;
        if (name == "extensions") return *T.Ext;
        if (name == "numbering plan") return *T.Flex;
        if (name == "dial strings") return *T.Dial;
        return *T.Keys;
    }

    static void Reshape(TPbxBaseData& table, Shape shape) {
        for (ByteString& b : table.Blocks) {
            if (shape == Shape::EmptyBlocks) b.clear();
            if (shape == Shape::CutInARecord && b.size() > 100) b.resize(b.size() / 3 + 7);
        }
        if (shape == Shape::NoBlocks) table.Blocks.clear();
    }

    // Every cell of the model read for display, as a paint would.
    static int ReadEveryCell(QAbstractItemModel* model) {
        int cells = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                model->index(r, c).data(Qt::DisplayRole);
                model->index(r, c).data(Qt::BackgroundRole);
                model->flags(model->index(r, c));
                ++cells;
            }
        return cells;
    }

    test::KeysTables T{4};
    TSpeedDials Spd;
};

TEST_P(ViewsOverShortTables, TheViewOpensDrawsTakesEditsAndRefusesToSendSoftly) {
    const Case& c = GetParam();
    Reshape(Table(c.Table), c.Form);
    TSimpleViewHost host(T.Comm, T.Registry);
    host.resize(900, 700);
    host.show();
    TUserAnswers user;
    std::unique_ptr<TBaseFrame> view;
    ASSERT_NO_THROW(view.reset(CreateFrame(c.View, host)));
    ASSERT_NE(view, nullptr);
    view->setParent(&host);
    view->show();
    QApplication::processEvents();

    QAbstractItemModel* model = nullptr;
    if (auto* rows = dynamic_cast<TRowsFrame*>(view.get())) model = rows->Proxy();
    if (auto* keys = dynamic_cast<TFlexBtnsFrame*>(view.get())) model = keys->FunctionsGrid()->model();
    ASSERT_NE(model, nullptr);
    EXPECT_NO_THROW(ReadEveryCell(model));
    if (c.View == vtSpeedDials) {
        EXPECT_EQ(model->rowCount(), 1000);  // always, with "nothing" in rows the table does not hold
        EXPECT_EQ(model->index(999, 1).data().toString(), "");
    }
    EXPECT_NO_THROW(view->grab());

    // An edit of the first editable cell (a table that holds nothing has none).
    for (int r = 0; r < std::min(model->rowCount(), 5); ++r)
        for (int col = 1; col < model->columnCount(); ++col)
            if (model->flags(model->index(r, col)) & Qt::ItemIsEditable) {
                EXPECT_NO_THROW(model->setData(model->index(r, col), "7", Qt::EditRole));
                r = 5;
                break;
            }

    // A send: refused before the line, or failed over the fake line, with a message.
    EXPECT_NO_THROW({
        if (auto* rows = dynamic_cast<TRowsFrame*>(view.get())) rows->ApplyBtnClick();
        if (auto* keys = dynamic_cast<TFlexBtnsFrame*>(view.get())) keys->ApplyBtnClick();
    });
    QApplication::processEvents();
    user.SetYes(true);
    EXPECT_NO_THROW(view->ConfirmClose());
}

const Case kCases[] = {
    {"extensions_no_blocks", vtExtensions, "extensions", Shape::NoBlocks},
    {"extensions_empty", vtExtensions, "extensions", Shape::EmptyBlocks},
    {"extensions_cut", vtExtensions, "extensions", Shape::CutInARecord},
    {"extensions_plan_no_blocks", vtExtensions, "numbering plan", Shape::NoBlocks},
    {"speed_dials_no_blocks", vtSpeedDials, "speed dials", Shape::NoBlocks},
    {"speed_dials_empty", vtSpeedDials, "speed dials", Shape::EmptyBlocks},
    {"speed_dials_cut", vtSpeedDials, "speed dials", Shape::CutInARecord},
    {"keys_no_blocks", vtFlexButtons, "keys", Shape::NoBlocks},
    {"keys_empty", vtFlexButtons, "keys", Shape::EmptyBlocks},
    {"keys_cut", vtFlexButtons, "keys", Shape::CutInARecord},
    {"keys_dial_strings_no_blocks", vtFlexButtons, "dial strings", Shape::NoBlocks},
    {"keys_extensions_no_blocks", vtFlexButtons, "extensions", Shape::NoBlocks},
};

INSTANTIATE_TEST_SUITE_P(EveryView, ViewsOverShortTables, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
