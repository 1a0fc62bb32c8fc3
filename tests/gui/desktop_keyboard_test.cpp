// The main window used without a mouse: every menu command answers its keys
// from each view, the menus open with F10 and Alt, a whole session (connect,
// rename an extension, change a key, send) runs on keys alone; and the
// window's first start, its remembered layout and an older settings file.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "app/qt/main_menus.h"
#include "flexbuttons/keys_rows.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "settings/ini_file.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/read_tables.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "views/frame_MainExtList.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "views/where_used.h"

namespace pbx {
namespace {

using test::TFormSetup;
using test::TSimProcess;

constexpr int Model = 5;

struct Desktop : ::testing::Test {
    void Connect() {
        ASSERT_TRUE(Sim.Start()) << Sim.Error();
        Setup = std::make_unique<TFormSetup>(test::LanSettings(Sim.Port(), Model));
        ASSERT_NO_FATAL_FAILURE(Activate());
        ASSERT_EQ(Setup->Connect(), test::ReadAllOkLines());
        ASSERT_NO_FATAL_FAILURE(Activate());
    }
    // The window the keyboard types into (after a dialog closed, the window
    // system gives it back; the offscreen platform has none to do it).
    void Activate() {
        Form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    }
    void TearDown() override { TRowsFrame::FileChooser() = nullptr; }
    TForm1& Form() { return Setup->Form(); }
    QAction* Action(const char* name) { return Form().findChild<QAction*>(name); }
    // A key press where the keyboard is now, as the user's next key goes.
    void Press(const QKeySequence& keys) {
        // A dialog or progress window closed: the window system would make
        // the main window active again.
        if (QApplication::activeWindow() == nullptr) Activate();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Form();
        const QKeyCombination k = keys[0];
        QTest::keyClick(target, k.key(), k.keyboardModifiers());
        QTest::qWait(20);
    }
    TSimProcess Sim{{"--model", std::to_string(Model)}};
    std::unique_ptr<TFormSetup> Setup;
};

TEST_F(Desktop, EveryMenuCommandAnswersItsKeysFromEachView) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Nothing to paste, and workbook dialogs that the user cancels.
    QApplication::clipboard()->clear();
    TRowsFrame::FileChooser() = [](QWidget*, bool, const QString&) { return QString(); };
    const char* const commands[] = {"SaveViewMI", "LoadViewMI", "UndoMI", "RedoMI", "CopyMI", "PasteMI",
                                    "FindMI",     "SendMI",     "ViewExtensionsMI", "ViewSpeedDialsMI",
                                    "ViewFlexButtonsMI", "ShortcutsMI"};
    const char* const views[] = {"MainExtFrame", "SpeedDialFrame", "FlexBtnsFrame"};
    for (int tag = 0; tag < 3; ++tag) {
        for (const char* name : commands) {
            SCOPED_TRACE(std::string(views[tag]) + " " + name);
            Form().ShowViewOfTag(tag);
            ASSERT_EQ(Form().CurrentView()->objectName(), views[tag]);
            QAction* action = Action(name);
            ASSERT_NE(action, nullptr);
            ASSERT_FALSE(action->shortcuts().isEmpty());
            QSignalSpy spy(action, &QAction::triggered);
            // The keyboard is in the view's first grid, as Ctrl+1..3 leave it.
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            if (std::string(name) == "ShortcutsMI")
                test::WhenReady([] {
                    QWidget* dialog = QApplication::activeModalWidget();
                    if (dialog == nullptr) return false;
                    dialog->close();
                    return true;
                });
            Press(action->shortcuts()[0]);
            EXPECT_EQ(spy.count(), 1);
        }
        // What did nothing said why in the view's own line.
        Form().ShowViewOfTag(tag);
        Press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        EXPECT_TRUE(Form().CurrentView()->StatusLine().contains("nothing to send"))
            << Form().CurrentView()->StatusLine().toStdString();
    }
    // The menus open from the keyboard: F10, and Alt with a menu's letter.
    for (QKeySequence keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::ALT | Qt::Key_F)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        Press(keys);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "FileMI");
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::qWait(20);
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    }
    // Every menu item shows its keys, and every menu has its letter.
    for (QAction* menu : Form().menuBar()->actions()) {
        EXPECT_TRUE(menu->text().contains('&')) << menu->text().toStdString();
        for (QAction* item : menu->menu()->actions()) EXPECT_TRUE(item->isSeparator() || item->text().contains('&'));
    }
    EXPECT_EQ(Action("ExitMI")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q closes the program (nothing unsent: no question).
    Press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(Form().isVisible());
}

// Finds the row of the first key whose label can be edited.
int FirstLabelledKey(TFlexBtnsFrame& view) {
    QAbstractItemModel* keys = view.FunctionsGrid()->model();
    for (int r = 0; r < keys->rowCount(); ++r)
        if (keys->flags(keys->index(r, TKeysRows::colLabel)) & Qt::ItemIsEditable) return r;
    return -1;
}

TEST_F(Desktop, AKeyboardOnlySessionRenamesAnExtensionChangesAKeyAndSends) {
    ASSERT_TRUE(Sim.Start()) << Sim.Error();
    Setup = std::make_unique<TFormSetup>(test::LanSettings(Sim.Port(), Model));
    ASSERT_NO_FATAL_FAILURE(Activate());
    // Alt+F, C: Connect. The dialog holds the settings; Enter connects.
    test::WhenReady([] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "ConnectDlg") return false;
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        return true;
    });
    Press(QKeySequence(Qt::ALT | Qt::Key_F));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
    ASSERT_TRUE(test::WaitUntil([&] { return Form().IsConnected() && Form().CurrentView() != nullptr; }));
    EXPECT_EQ(Form().LastProgressLines(), test::ReadAllOkLines());
    ASSERT_NO_FATAL_FAILURE(Activate());

    // Ctrl+1 puts the keyboard into the extensions grid; the first record's name.
    Press(QKeySequence(Qt::CTRL | Qt::Key_1));
    auto* extensions = qobject_cast<QTableView*>(QApplication::focusWidget());
    ASSERT_NE(extensions, nullptr);
    EXPECT_EQ(extensions->objectName(), "ExtensionVTR");
    Press(QKeySequence(Qt::CTRL | Qt::Key_Home));
    for (int i = 0; i < 2; ++i) Press(QKeySequence(Qt::Key_Right));
    ASSERT_EQ(extensions->currentIndex().column(), TMainExtDSlist::colName);
    Press(QKeySequence(Qt::Key_F2));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Keyboard Desk");
    // Tab commits and opens the COS of the same record (its list drops down);
    // Shift+Tab takes the listed COS and comes back to the name; Enter goes down.
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::qWait(50);
    const QModelIndex cos = extensions->model()->index(0, TMainExtDSlist::colCOS);
    EXPECT_EQ(extensions->currentIndex(), cos);
    EXPECT_NE(extensions->indexWidget(cos), nullptr);
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::qWait(50);
    edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Keyboard Desk");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(extensions->currentIndex(), extensions->model()->index(1, TMainExtDSlist::colName));
    EXPECT_EQ(extensions->indexWidget(extensions->currentIndex()), nullptr);
    auto* view = qobject_cast<TMainExtFrame*>(Form().CurrentView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Rows().Row(0)[TMainExtDSlist::colName], "Keyboard Desk");
    EXPECT_EQ(Form().findChild<QPushButton*>("ExtensionsTgl")->text(), "Extensions (1)");
    EXPECT_EQ(Form().findChild<QLabel*>("UnsentPanel")->text(), "Extensions: 1 unsent change");
    // Ctrl+Enter sends; the view says what went.
    Press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(view->StatusLine().startsWith("Extensions: 1 changed record sent to the PBX at ")) << view->StatusLine().toStdString();
    EXPECT_EQ(Form().findChild<QPushButton*>("ExtensionsTgl")->text(), "Extensions");
    EXPECT_EQ(Form().findChild<QLabel*>("UnsentPanel")->text(), "Extensions: no unsent changes");

    // Ctrl+3, then Tab until the keys grid has the keyboard; a key's label.
    Press(QKeySequence(Qt::CTRL | Qt::Key_3));
    auto* keysView = qobject_cast<TFlexBtnsFrame*>(Form().CurrentView());
    ASSERT_NE(keysView, nullptr);
    for (int i = 0; i < 12 && QApplication::focusWidget() != keysView->FunctionsGrid(); ++i)
        Press(QKeySequence(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), keysView->FunctionsGrid());
    const int row = FirstLabelledKey(*keysView);
    ASSERT_GE(row, 0);
    Press(QKeySequence(Qt::CTRL | Qt::Key_Home));
    for (int i = 0; i < row; ++i) Press(QKeySequence(Qt::Key_Down));
    for (int i = 0; i < TKeysRows::colLabel; ++i) Press(QKeySequence(Qt::Key_Right));
    ASSERT_EQ(keysView->FunctionsGrid()->currentIndex(), keysView->FunctionsGrid()->model()->index(row, TKeysRows::colLabel));
    Press(QKeySequence(Qt::Key_F2));
    edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "KBD");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(keysView->FunctionsGrid()->currentIndex(),
              keysView->FunctionsGrid()->model()->index(row + 1, TKeysRows::colLabel));
    const std::string ext = keysView->Keys().Extension();
    // Tab leaves the grid for the next control, Shift+Tab comes back.
    Press(QKeySequence(Qt::Key_Tab));
    EXPECT_NE(QApplication::focusWidget(), keysView->FunctionsGrid());
    Press(QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    EXPECT_EQ(QApplication::focusWidget(), keysView->FunctionsGrid());
    Press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(keysView->StatusLine().startsWith("Flex buttons: 1 changed key sent to the PBX at ")) << keysView->StatusLine().toStdString();

    // Alt+F, D: Disconnect; the PBX holds both.
    Press(QKeySequence(Qt::ALT | Qt::Key_F));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
    ASSERT_TRUE(test::WaitUntil([&] { return !Form().IsConnected(); }));
    test::TPbxTables pbx(Model, Sim.Port(), "8052");
    std::string name;
    pbx.Registry.ExtParameters->GetExtName(0, name);
    EXPECT_EQ(name, "Keyboard Desk");
    TFBFbinData key(row + 1);
    pbx.Registry.FlexButtons->GetButton(ext, row + 1, key);
    EXPECT_EQ(key.BtnLabel, "KBD");
}

TEST_F(Desktop, ReadAgainReadsEveryTableAndShowsTheViewAgain) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Form().ShowViewOfTag(vtSpeedDials);
    // Unsent edits are asked about first; No keeps them and reads nothing.
    ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));
    TBaseFrame* edited = Form().CurrentView();
    test::WhenMessageBox(QMessageBox::No);
    Action("ReadAgainMI")->trigger();
    EXPECT_EQ(Form().CurrentView(), edited);
    test::WhenMessageBox(QMessageBox::Yes);
    Action("ReadAgainMI")->trigger();
    QStringList lines = test::ReadAllOkLines();
    lines.removeFirst();  // no "Connect" step: the PBX is still logged in
    EXPECT_EQ(Form().LastProgressLines(), lines);
    ASSERT_NE(Form().CurrentView(), nullptr);
    EXPECT_EQ(Form().CurrentView()->objectName(), "SpeedDialFrame");
    EXPECT_EQ(Form().CurrentView()->UnsentCount(), 0);
    EXPECT_TRUE(Form().IsConnected());
}

TEST_F(Desktop, AWhereUsedPlaceOpensItsViewAtTheKeyOrTheSpeedDial) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TUsePlace key;
    key.Kind = TUsePlace::Key;
    TDoubleStringList exts;
    FillExtensionList(*Form().Tables().ExtParameters, *Form().Tables().FlexNumber, exts);
    key.Extension = exts.Row(5)[0];
    key.Button = 7;
    Form().GoTo(key);
    auto* keys = qobject_cast<TFlexBtnsFrame*>(Form().CurrentView());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->Keys().Extension(), key.Extension);
    EXPECT_EQ(keys->FunctionsGrid()->currentIndex().row(), 6);
    TUsePlace dial;
    dial.Kind = TUsePlace::SpeedDial;
    dial.Entry = 123;
    Form().GoTo(dial);
    auto* dials = qobject_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(dials, nullptr);
    EXPECT_EQ(dials->Proxy()->mapToSource(dials->Grid()->currentIndex()).row(), 123);
    EXPECT_EQ(Form().findChild<QPushButton*>("SpdDialTgl")->isChecked(), true);
}

TEST_F(Desktop, TheFirstStartFitsTheScreenAndShowsTheKeysViewWhole) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const QSize screens[] = {{1366, 768}, {1024, 768}};
    for (const QSize& screen : screens) {
        SCOPED_TRACE(screen.width());
        // The free area of such a screen: less a panel of 28 pixels.
        const QSize size = TForm1::FirstStartSize(QRect(QPoint(0, 0), screen - QSize(0, 28)));
        EXPECT_LE(size.width(), screen.width() - 20);
        EXPECT_LE(size.height(), screen.height() - 28 - 40);  // the title bar above it
        Form().resize(size);
        Form().ShowViewOfTag(vtFlexButtons);
        QTest::qWait(50);
        auto* keys = qobject_cast<TFlexBtnsFrame*>(Form().CurrentView());
        ASSERT_NE(keys, nullptr);
        QTableView* grid = keys->FunctionsGrid();
        // The six columns without sideways scrolling, and at least ten keys.
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
        EXPECT_GE(grid->rowAt(grid->viewport()->height() - 1), 9);
        // Headers whole with their sort mark; a name column shows 23 characters.
        for (QTableView* list : keys->findChildren<QTableView*>())
            for (int c = 0; c < list->model()->columnCount(); ++c) {
                if (list->isColumnHidden(c) || !list->isVisible()) continue;
                EXPECT_GE(list->columnWidth(c),
                              list->horizontalHeader()->fontMetrics().horizontalAdvance(
                                  list->model()->headerData(c, Qt::Horizontal).toString()) + 20)
                        << list->objectName().toStdString() << " " << c;
            }
    }
    Form().ShowViewOfTag(vtExtensions);
    auto* ext = qobject_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(ext, nullptr);
    const QFontMetrics metrics(ext->Grid()->font());
    EXPECT_GE(ext->Grid()->columnWidth(TMainExtDSlist::colName), metrics.horizontalAdvance("Reception Desk Building") + 12);
    EXPECT_GE(ext->Grid()->columnWidth(TMainExtDSlist::colName), metrics.horizontalAdvance("MARKETING DEPARTMENT 12") + 12);
}

TEST_F(Desktop, ASecondStartRestoresTheWindowAndTheColumnWidths) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Form().resize(730, 540);  // within the test screen (800 x 600)
    auto* ext = qobject_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(ext, nullptr);
    ext->Grid()->setColumnWidth(TMainExtDSlist::colName, 260);
    Form().ShowViewOfTag(vtFlexButtons);
    auto* keys = qobject_cast<TFlexBtnsFrame*>(Form().CurrentView());
    ASSERT_NE(keys, nullptr);
    keys->FunctionsGrid()->setColumnWidth(TKeysRows::colLabel, 177);
    Setup->Destroy();
    const std::string ini = test::FileBytes(Setup->IniFile());
    EXPECT_NE(ini.find("[Window]"), std::string::npos) << ini;

    Setup->Create();
    EXPECT_EQ(Form().size(), QSize(730, 540));
    ASSERT_EQ(Setup->Connect(), test::ReadAllOkLines());
    ext = qobject_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->Grid()->columnWidth(TMainExtDSlist::colName), 260);
    Form().ShowViewOfTag(vtFlexButtons);
    keys = qobject_cast<TFlexBtnsFrame*>(Form().CurrentView());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->FunctionsGrid()->columnWidth(TKeysRows::colLabel), 177);
}

TEST_F(Desktop, ASettingsFileWithoutOurSectionStillLoads) {
    ASSERT_TRUE(Sim.Start()) << Sim.Error();
    // The older program's file: section "Connect" and its keys alone.
    std::vector<std::string> lines = {"Password=8052", "COMport=1", "Speed=3", "Parity=0", "WordLen=1", "StopBits=0"};
    for (const std::string& l : test::LanSettings(Sim.Port(), Model)) lines.push_back(l);
    Setup = std::make_unique<TFormSetup>(lines);
    EXPECT_EQ(Form().Settings().IPport, Sim.Port());
    EXPECT_EQ(Form().Settings().PbxModelId, Model);
    const QSize first = TForm1::FirstStartSize(Form().screen()->availableGeometry());
    EXPECT_EQ(Form().size(), first);
    ASSERT_EQ(Setup->Connect(), test::ReadAllOkLines());
    Setup->Destroy();
    // The "Connect" keys are as the older program reads them; ours have their own section.
    TIniFile ini(Setup->IniFile());
    EXPECT_EQ(ini.ReadString("Connect", "IPport", ""), std::to_string(Sim.Port()));
    EXPECT_EQ(ini.ReadString("Connect", "PbxModelId", ""), std::to_string(Model));
    for (const std::string& key : ini.Keys("Connect")) EXPECT_EQ(key.find("Sizes"), std::string::npos) << key;
    EXPECT_FALSE(ini.Keys("Window").empty());
}

}  // namespace
}  // namespace pbx
