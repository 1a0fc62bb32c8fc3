// The cell editors of every grid move as a spreadsheet's: Tab commits and
// opens the next editable cell (on at the next row after the last), Shift+Tab
// the previous one, Enter commits and goes down without an editor, Escape
// cancels; a commit the view refuses stays on its cell. One table of cases
// per grid (extensions, speed dials, keys), typed into the views against pbxsim.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "flexbuttons/keys_rows.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/gui_driver.h"
#include "support/extension_number.h"
#include "support/sim_view_host.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::ExtensionNumber;
using test::TSimViewHost;
using test::TUserAnswers;

constexpr int Model = 4;  // keys with labels, so a key row has a last editable cell of its own

// One edit: the cell, the text typed over it (none when empty), the key that ends it.
struct TStep {
    int Row, Col;
    QString Typed;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};
struct TCellText {
    int Row, Col;
    QString Text;
};
struct TMoveCase {
    const char* Name;
    std::vector<TStep> Steps;
    int Row, Col;                 // the grid's current cell afterwards
    bool Editing;                 // an editor is open there
    std::vector<TCellText> Cells;  // what cells hold afterwards
};

class GridCellMoves : public ::testing::Test {
protected:
    void SetUp() override {
        Host = std::make_unique<TSimViewHost>("gui_moves", Model);
        ASSERT_TRUE(Host->Start()) << Host->Error;
    }
    void TearDown() override {
        View.reset();
        Host.reset();
    }
    std::string Number(int record) { return ExtensionNumber(Host->Tables(), record); }
    // Where keys go: the dropped-down list of a combo, else the focused control.
    static QWidget* KeyTarget() {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
        return QApplication::focusWidget();
    }
    // Closes whatever editor a case left open, without committing it.
    void CloseEditor(QTableView* grid) {
        const auto editing = [grid] {
            QWidget* focus = QApplication::focusWidget();
            return QApplication::activePopupWidget() != nullptr ||
                   (focus != nullptr && grid->viewport()->isAncestorOf(focus));
        };
        for (int i = 0; i < 3 && editing(); ++i) {
            QTest::keyClick(KeyTarget(), Qt::Key_Escape);
            QApplication::processEvents();
        }
    }
    // `cell` maps a row and column of the grid's list to the grid's index.
    void Run(QTableView* grid, const std::function<QModelIndex(int, int)>& cell, const std::vector<TMoveCase>& cases) {
        TUserAnswers user;  // the box of a refused text
        for (const TMoveCase& c : cases) {
            SCOPED_TRACE(c.Name);
            for (const TStep& step : c.Steps) {
                if (grid->indexWidget(cell(step.Row, step.Col)) == nullptr) {
                    CloseEditor(grid);
                    grid->setFocus();
                    grid->setCurrentIndex(cell(step.Row, step.Col));
                    grid->edit(cell(step.Row, step.Col));
                    QTest::qWait(10);
                }
                ASSERT_NE(grid->indexWidget(cell(step.Row, step.Col)), nullptr) << step.Row << "," << step.Col;
                if (!step.Typed.isEmpty()) {
                    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                    ASSERT_NE(edit, nullptr);
                    edit->selectAll();
                    QTest::keyClicks(edit, step.Typed);
                }
                QTest::keyClick(KeyTarget(), step.Key, step.Modifiers);
                QTest::qWait(20);
            }
            EXPECT_EQ(grid->currentIndex(), cell(c.Row, c.Col))
                << "at " << grid->currentIndex().row() << "," << grid->currentIndex().column();
            EXPECT_EQ(grid->indexWidget(cell(c.Row, c.Col)) != nullptr, c.Editing);
            if (QWidget* editor = grid->indexWidget(cell(c.Row, c.Col)); c.Editing && editor != nullptr) {
                // The keyboard is in the new editor (or its dropped-down list).
                EXPECT_TRUE(editor == QApplication::focusWidget() || editor->isAncestorOf(QApplication::focusWidget()) ||
                            QApplication::activePopupWidget() != nullptr);
            }
            for (const TCellText& t : c.Cells)
                EXPECT_EQ(cell(t.Row, t.Col).data(Qt::DisplayRole).toString(), t.Text) << t.Row << "," << t.Col;
            CloseEditor(grid);
            // The box of a refused text has come and gone before the next case.
            QTest::qWait(20);
            EXPECT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
            grid->activateWindow();
        }
        Refusals = user.Texts;
    }
    QStringList Refusals;  // the texts of the boxes the cases brought up
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TBaseFrame> View;
};

TEST_F(GridCellMoves, Extensions) {
    auto* view = static_cast<TMainExtFrame*>(CreateFrame(vtExtensions, *Host));
    ASSERT_NO_FATAL_FAILURE(View = test::ShowView<TBaseFrame>(*Host, view));
    const auto cell = [view](int r, int c) { return view->Proxy()->mapFromSource(view->Model()->index(r, c)); };
    const QString n5 = QString::fromStdString(Number(5)), n6 = QString::fromStdString(Number(6));
    enum { Ext = TMainExtDSlist::colExtension, Name = TMainExtDSlist::colName, Cos = TMainExtDSlist::colCOS };
    Run(view->Grid(), cell,
        {
            {"Tab commits the name and opens the COS", {{5, Name, "Desk A", Qt::Key_Tab}}, 5, Cos, true, {{5, Name, "Desk A"}}},
            {"Tab on the last column goes on at the next row, past the fixed #", {{5, Cos, "", Qt::Key_Tab}}, 6, Ext, true, {}},
            {"Shift+Tab on the first editable cell goes back to the row above", {{6, Ext, "", Qt::Key_Backtab, Qt::ShiftModifier}},
             5, Cos, true, {}},
            {"Shift+Tab commits and opens the cell to the left", {{5, Name, "Desk B", Qt::Key_Backtab, Qt::ShiftModifier}}, 5,
             Ext, true, {{5, Name, "Desk B"}, {5, Ext, n5}}},
            {"Enter commits and goes down without an editor", {{5, Name, "Desk C", Qt::Key_Return}}, 6, Name, false,
             {{5, Name, "Desk C"}}},
            {"Escape cancels and stays", {{5, Name, "Nope", Qt::Key_Escape}}, 5, Name, false, {{5, Name, "Desk C"}}},
            {"a refused number stays on its cell", {{5, Ext, n6, Qt::Key_Tab}}, 5, Ext, false, {{5, Ext, n5}}},
            {"name, Tab, COS, Tab, number of the next row", {{7, Name, "Front", Qt::Key_Tab}, {7, Cos, "", Qt::Key_Tab}}, 8, Ext,
             true, {{7, Name, "Front"}}},
        });
    // The refused number said why.
    ASSERT_EQ(Refusals.size(), 1);
    EXPECT_TRUE(Refusals[0].contains(n6)) << Refusals[0].toStdString();
}

TEST_F(GridCellMoves, SpeedDials) {
    auto* view = static_cast<TSpeedDialFrame*>(CreateFrame(vtSpeedDials, *Host));
    ASSERT_NO_FATAL_FAILURE(View = test::ShowView<TBaseFrame>(*Host, view));
    const auto cell = [view](int r, int c) { return view->Proxy()->mapFromSource(view->Model()->index(r, c)); };
    enum { Name = TSpeedDialDSlist::colName, Dial = TSpeedDialDSlist::colDial };
    const int last = view->Model()->rowCount() - 1;
    Run(view->Grid(), cell,
        {
            // The reported fault: the number typed after Tab replaced the name.
            {"name, Tab, number, Enter", {{12, Name, "Office", Qt::Key_Tab}, {12, Dial, "0123", Qt::Key_Return}}, 13, Dial, false,
             {{12, Name, "Office"}, {12, Dial, "0123"}}},
            {"Tab on the number goes on at the next row's name", {{12, Dial, "", Qt::Key_Tab}}, 13, Name, true, {}},
            {"Shift+Tab on the name goes back to the number above", {{13, Name, "", Qt::Key_Backtab, Qt::ShiftModifier}}, 12,
             Dial, true, {}},
            {"Tab on the last cell of the last row commits and stays", {{last, Dial, "55", Qt::Key_Tab}}, last, Dial, false,
             {{last, Dial, "55"}}},
            {"Shift+Tab on the first cell stays", {{0, Name, "", Qt::Key_Backtab, Qt::ShiftModifier}}, 0, Name, false, {}},
            {"Escape cancels", {{12, Dial, "999", Qt::Key_Escape}}, 12, Dial, false, {{12, Dial, "0123"}}},
        });
}

TEST_F(GridCellMoves, Keys) {
    const std::string owner = Number(0);
    for (int b : {3, 4}) {
        TFBFbinData dss(b);
        dss.FuncCode = 17;
        dss.Ext1 = Number(b - 2);
        Host->Tables().FlexButtons->SetButton(owner, b, dss);
    }
    auto* view = static_cast<TFlexBtnsFrame*>(CreateFrame(vtFlexButtons, *Host));
    ASSERT_NO_FATAL_FAILURE(View = test::ShowView<TBaseFrame>(*Host, view));
    ASSERT_EQ(view->Keys().Extension(), owner);
    QTableView* grid = view->FunctionsGrid();
    const auto cell = [grid](int r, int c) { return grid->model()->index(r, c); };
    enum { Type = TKeysRows::colType, P1 = TKeysRows::colParam1, Label = TKeysRows::colLabel };
    const QString n3 = QString::fromStdString(Number(3));
    // Key 3 (row 2) is a DSS key: its function, its number and its label can be edited.
    Run(grid, cell,
        {
            {"Tab from the number skips the cells a DSS key has not", {{2, P1, n3, Qt::Key_Tab}}, 2, Label, true,
             {{2, P1, n3}}},
            {"Tab from the label goes on at the next key's function", {{2, Label, "Desk", Qt::Key_Tab}}, 3, Type, true,
             {{2, Label, "Desk"}}},
            {"Shift+Tab on the dropped-down function list goes back to the label above",
             {{3, Type, "", Qt::Key_Backtab, Qt::ShiftModifier}}, 2, Label, true, {{3, Type, "DSS"}}},
            {"Tab on the dropped-down list takes the function and goes on", {{3, Type, "", Qt::Key_Tab}}, 3, P1, true,
             {{3, Type, "DSS"}}},
            {"Enter on a label goes down", {{2, Label, "Desk 2", Qt::Key_Return}}, 3, Label, false, {{2, Label, "Desk 2"}}},
            {"Escape cancels", {{2, P1, "999", Qt::Key_Escape}}, 2, P1, false, {{2, P1, n3}}},
        });
}

}  // namespace
}  // namespace pbx
