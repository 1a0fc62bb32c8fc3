// The keys view over a keys table that ends before the keys of an extension
// (a programme cut short), in the main window against pbxsim: every way a
// user changes keys (type, parameter, label, copy from, copy to, workbook
// load, undo, redo) is refused for the keys the table does not hold, each with
// a message that says why; nothing reaches the event loop, the program goes
// on, and the unsent edit made in the extensions view before is kept.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/extension_list.h"
#include "views/qt/frame_rows.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::TUserAnswers;

struct ShortCase {
    const char* Name;
    int Block;      // the keys block cut short
    bool InRecord;  // cut inside the extension's slot, else where it begins
    int Key;        // a key the cut takes away (its record lies past the cut)
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.Name; }

class KeysOverAShortTable : public ::testing::TestWithParam<ShortCase> {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TSimProcess>(std::vector<std::string>{"--model", "5"});
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), 5));
        Setup->Connect();
        ASSERT_TRUE(Form().IsConnected());
    }
    void TearDown() override {
        TRowsFrame::FileChooser() = nullptr;
        Setup.reset();
        if (Sim) Sim->Stop();
    }
    TForm1& Form() { return Setup->Form(); }
    TFlexBtnsFrame* Keys() { return dynamic_cast<TFlexBtnsFrame*>(Form().CurrentView()); }
    QAbstractItemModel* Grid() { return Keys()->FunctionsGrid()->model(); }

    // Cuts the block (as read and as edited) where the extension's slot begins, or halfway into it.
    void Cut(const ShortCase& c, int slot) {
        TFlexButtons& keys = *Form().Tables().FlexButtons;
        const size_t size = c.Block == 0 ? TFlexButtons::SlotSize : TFlexButtons::UpperSlotSize;
        const size_t at = static_cast<size_t>(slot) * size + (c.InRecord ? size / 2 : 0);
        keys.Blocks.at(static_cast<size_t>(c.Block)).resize(at);
        if (static_cast<size_t>(c.Block) < keys.EditCopy.size() && keys.EditCopy[c.Block])
            keys.EditCopy[c.Block]->resize(at);
    }

    std::unique_ptr<test::TSimProcess> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_P(KeysOverAShortTable, EveryEditPathIsRefusedWithAReasonAndTheProgramGoesOn) {
    const ShortCase& c = GetParam();
    TTableRegistry& tables = Form().Tables();
    // An unsent edit in the extensions view, which stays while the keys view is used.
    ASSERT_NE(Form().CurrentView(), nullptr);
    ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));

    // The extension in the last key slot is the one the cut takes keys from;
    // the first extension keeps all of its keys.
    TDoubleStringList exts;
    FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, exts);
    std::string target, source;
    int targetSlot = -1;
    for (size_t i = 0; i < exts.Count(); ++i) {
        const int slot = tables.FlexButtons->ExtensionSlot(exts.Row(i)[0]);
        if (!tables.FlexButtons->HasKeySlot(slot)) continue;
        if (slot > targetSlot) targetSlot = slot, target = exts.Row(i)[0];
    }
    for (size_t i = 0; i < exts.Count() && source.empty(); ++i)
        if (exts.Row(i)[0] != target) source = exts.Row(i)[0];
    ASSERT_FALSE(target.empty());
    test::TempFolder dir;
    const std::string book = dir.File("keys.xls");
    SaveFlexButtonsWorkbook(tables, book);

    // Every box is answered (Yes to questions) and its text kept.
    TUserAnswers user;
    Form().findChild<QPushButton*>("FlexBtnsTgl")->click();
    ASSERT_NE(Keys(), nullptr);
    // A change of the key typed while the table was whole (its function, or
    // its label where the labels are cut): its undo step then points past the cut.
    ASSERT_TRUE(Keys()->ChooseExtension(target));
    ASSERT_TRUE(Grid()->setData(Grid()->index(c.Key - 1, c.Block == 2 ? 5 : 1), c.Block == 2 ? "Before" : "Call park",
                                Qt::EditRole));
    ASSERT_TRUE(Keys()->ChooseExtension(source));
    Cut(c, targetSlot);
    ASSERT_TRUE(Keys()->ChooseExtension(target));
    EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    const QModelIndex keyType = Grid()->index(c.Key - 1, 1);
    // The key is locked, and its tooltip says why.
    EXPECT_FALSE(Grid()->flags(keyType) & Qt::ItemIsEditable);
    EXPECT_TRUE(Grid()->index(c.Key - 1, 2).data(Qt::ToolTipRole).toString().contains("was not read from the PBX"))
        << Grid()->index(c.Key - 1, 2).data(Qt::ToolTipRole).toString().toStdString();

    struct Path {
        const char* Name;
        std::function<void()> Run;
        const char* Said;  // a part of the message shown
    };
    TFlexBtnsFrame* view = Keys();
    auto type = [&](int col, const char* text) {
        return [this, c, col, text] { EXPECT_FALSE(Grid()->setData(Grid()->index(c.Key - 1, col), text, Qt::EditRole)); };
    };
    const Path paths[] = {
        // First, while the step typed before the cut is the last one.
        {"undo", [&] { view->UndoEdit(); }, "no longer holds what this step changed"},
        {"type", type(1, "DSS"), "was not read from the PBX"},
        {"parameter", type(2, "7"), "was not read from the PBX"},
        {"label", type(5, "Label"), "was not read from the PBX"},
        {"copy from",
         [&] {
             view->CopySource()->Select(source);
             view->CopyFromBtnClick();
         },
         "lies beyond block"},
        {"copy to",
         [&] {
             view->ChooseExtension(source);
             view->CopySource()->Select(source);
             view->findChild<QPlainTextEdit*>("Memo1")->setPlainText(QString::fromStdString(target));
             view->CopyToBtnClick();
             view->ChooseExtension(target);
         },
         "lies beyond block"},
        {"workbook load",
         [&] {
             TRowsFrame::FileChooser() = [&](QWidget*, bool, const QString&) { return QString::fromStdString(book); };
             view->ReadBtnClick();
         },
         "refused"},
        {"redo",
         [&] {
             // A step the table can take: undo and redo on the first extension.
             view->ChooseExtension(source);
             ASSERT_TRUE(Grid()->setData(Grid()->index(0, 5), "Kept", Qt::EditRole));
             view->UndoEdit();
             view->RedoEdit();
             EXPECT_EQ(Grid()->index(0, 5).data().toString(), "Kept");
             view->ChooseExtension(target);
             view->RedoEdit();
         },
         ""},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.Name);
        user.Texts.clear();
        EXPECT_NO_THROW(path.Run());
        QTest::qWait(80);  // the queued error box
        if (*path.Said != '\0') {
            EXPECT_TRUE(user.Texts.join("\n").contains(path.Said)) << user.Texts.join("|").toStdString();
        }
        // The program goes on: the view is there, the key still locked.
        ASSERT_EQ(Keys(), view);
        EXPECT_FALSE(Grid()->flags(Grid()->index(c.Key - 1, 1)) & Qt::ItemIsEditable);
    }

    // The extensions view kept its unsent edit, and shows it again.
    Form().findChild<QPushButton*>("ExtensionsTgl")->click();
    ASSERT_NE(Form().CurrentView(), nullptr);
    EXPECT_EQ(Form().CurrentView()->objectName(), "MainExtFrame");
    EXPECT_TRUE(Form().CurrentView()->HasUnsentEdits());
}

INSTANTIATE_TEST_SUITE_P(Cuts, KeysOverAShortTable,
                         ::testing::Values(ShortCase{"lower_keys_where_the_slot_begins", 0, false, 1},
                                           ShortCase{"lower_keys_inside_the_slot", 0, true, 30},
                                           ShortCase{"upper_keys_inside_the_slot", 1, true, 70},
                                           ShortCase{"labels_where_the_slot_begins", 2, false, 2}),
                         [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
