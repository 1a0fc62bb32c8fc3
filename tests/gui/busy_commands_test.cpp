// What a user can do while the PBX is read or written, in the main window
// against pbxsim answering after 60 ms (model 0, whose tables read in
// seconds at that pace): a second Send, an edit (typed and
// pasted), a workbook load, a Save, Close, another view's toggle, Connect,
// the window's close box are each refused with a notice in the status bar;
// the progress window stays; Escape asks the operation to stop and does not
// hide the window. Afterwards the PBX holds the edit made before the send
// exactly when the program says it reached the PBX, and an edit that did not
// reach it is still marked unsent.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/gui_driver.h"
#include "support/read_tables.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

// One thing a user tries while the operation runs; true when it was refused
// as it should be (nothing changed, the view and the operation go on).
struct Attempt {
    const char* Name;
    bool NeedsView;  // a command of the view (none during the first read)
    std::function<bool(TForm1& form, TBaseFrame* view)> Try;
};

bool Click(QWidget* widget) {
    if (widget == nullptr) return false;
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

QWidget* Named(TBaseFrame* view, const char* name) { return view->findChild<QWidget*>(name); }

// The cell the test edits: the name of the second row, or the function of key 2.
// The view's editing grid.
QTableView* GridOf(TBaseFrame* view) {
    if (auto* rows = dynamic_cast<TRowsFrame*>(view)) return rows->Grid();
    if (auto* keys = dynamic_cast<TFlexBtnsFrame*>(view)) return keys->FunctionsGrid();
    return nullptr;
}

QModelIndex EditableCell(TBaseFrame* view) {
    QTableView* grid = GridOf(view);
    if (grid == nullptr) return {};
    QAbstractItemModel* model = grid->model();
    for (int col = 1; col < model->columnCount(); ++col) {
        const QString header = model->headerData(col, Qt::Horizontal).toString();
        if (header == "Name" || header == "Type") return model->index(1, col);
    }
    return {};
}

const Attempt kAttempts[] = {
    {"a second Send", true, [](TForm1&, TBaseFrame* v) { return Click(Named(v, "ApplyBtn")) && !Named(v, "ApplyBtn")->isEnabled(); }},
    {"typing into a cell", true,
     [](TForm1&, TBaseFrame* v) {
         const QModelIndex cell = EditableCell(v);
         QTableView* view = GridOf(v);
         if (view == nullptr) return false;
         view->setCurrentIndex(cell);
         QTest::keyClicks(view, "zz");
         // No editor opened, nothing changed.
         return qobject_cast<QLineEdit*>(QApplication::focusWidget()) == nullptr &&
                !cell.data().toString().endsWith("zz");
     }},
    {"a pasted cell", true,
     [](TForm1&, TBaseFrame* v) {
         const QModelIndex cell = EditableCell(v);
         return !const_cast<QAbstractItemModel*>(cell.model())->setData(cell, "Pasted", Qt::EditRole);
     }},
    {"a workbook load", true, [](TForm1&, TBaseFrame* v) { return Click(Named(v, "ReadBtn")) && !Named(v, "ReadBtn")->isEnabled(); }},
    {"a Save", true, [](TForm1&, TBaseFrame* v) { return Click(Named(v, "SaveBtn")) && !Named(v, "SaveBtn")->isEnabled(); }},
    {"the view's Close", true, [](TForm1&, TBaseFrame* v) { return Click(Named(v, "CloseBtn")) && !Named(v, "CloseBtn")->isEnabled(); }},
    {"another view's toggle", false,
     [](TForm1& form, TBaseFrame* v) {
         QPushButton* other = form.findChild<QPushButton*>(kToggles[form.CurrentView() == form.ViewOf(1) ? 0 : 1]);
         Click(other);
         return !other->isEnabled() && form.CurrentView() == v;
     }},
    {"Connect/Disconnect", false,
     [](TForm1& form, TBaseFrame*) {
         auto* button = form.findChild<QToolButton*>("ConnectToolButton");
         Click(button);
         return !form.findChild<QAction*>("ConnectAction")->isEnabled();
     }},
    {"the window's close box", false, [](TForm1& form, TBaseFrame*) { return !form.close() && form.isVisible(); }},
};

struct OperationCase {
    const char* Name;
    int View;  // -1: the read of all tables at the connection; else the view whose send runs
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.Name; }

class DuringAnOperation : public ::testing::TestWithParam<OperationCase> {
protected:
    TForm1& Form() { return Setup->Form(); }
    std::unique_ptr<test::TSimProcess> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_P(DuringAnOperation, EveryAttemptIsRefusedWithItsNoticeAndEscapeAsksToStop) {
    const OperationCase& c = GetParam();
    test::TempFolder dir;
    const std::string state = dir.File("pbx.state");
    Sim = std::make_unique<test::TSimProcess>(
        std::vector<std::string>{"--model", "0", "--latency-ms", "60", "--state", state});
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
    Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), 0));
    TBaseFrame* view = nullptr;
    std::string keysOf;  // the extension whose key the keys send carries
    int keyBefore = -1;
    const QString typed = c.View == 2 ? "Call park" : "Sent " + QString::number(c.View);
    if (c.View >= 0) {
        Setup->Connect();
        ASSERT_TRUE(Form().IsConnected());
        QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[c.View]);
        if (!toggle->isChecked()) toggle->click();
        view = Form().CurrentView();
        ASSERT_NE(view, nullptr);
        // The edit the send carries.
        const QModelIndex edited = EditableCell(view);
        ASSERT_TRUE(edited.isValid());
        if (auto* keys = dynamic_cast<TFlexBtnsFrame*>(view)) {
            keysOf = keys->Keys().Extension();
            TFBFbinData key;
            key.BtnNumber = 2;
            Form().Tables().FlexButtons->GetButton(keysOf, 2, key);
            keyBefore = key.FuncCode;
        }
        ASSERT_TRUE(const_cast<QAbstractItemModel*>(edited.model())->setData(edited, typed, Qt::EditRole));
        ASSERT_TRUE(view->HasUnsentEdits());
    }

    // The attempts, made as soon as the operation runs; then Escape.
    std::vector<std::string> failed;
    int tried = 0;
    bool stayed = false, escaped = false;
    test::WhenReady([&] {
        if (!Form().OperationRunning()) return false;
        TInfoProgress* progress = Form().Progress();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TInfoProgress*>(w); progress == nullptr && p != nullptr && p->isVisible()) progress = p;
        if (progress == nullptr) return false;
        for (const Attempt& a : kAttempts) {
            if (a.NeedsView && view == nullptr) continue;
            Form().Notice("");
            const bool refused = a.Try(Form(), view);
            const QString notice = test::NoticeText(Form());
            ++tried;
            if (!refused || !(notice.contains("wait until it") || notice.startsWith("Not while the PBX")))
                failed.push_back(std::string(a.Name) + " (notice: \"" + notice.toStdString() + "\")");
        }
        // Escape asks to stop; the window stays while the operation runs.
        QTest::keyClick(progress, Qt::Key_Escape);
        escaped = true;
        stayed = progress->isVisible() && Form().OperationRunning();
        return true;
    });
    QString message;
    if (c.View < 0) {
        QStringList lines;
        test::WhenConnectDialog(nullptr);
        test::WhenProgressFails(&lines);
        Form().ConnectActionExecute();
    } else {
        test::TUserAnswers user;  // the send's outcome, when it was stopped
        view->findChild<QPushButton*>("ApplyBtn")->click();
        QTest::qWait(50);
        message = user.Texts.join("\n");
    }
    EXPECT_TRUE(escaped);
    EXPECT_GE(tried, c.View < 0 ? 3 : 9);
    EXPECT_TRUE(failed.empty()) << [&] {
        std::string all;
        for (const std::string& f : failed) all += f + "; ";
        return all;
    }();
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(Form().OperationRunning());

    if (c.View < 0) {
        // Stopped: the tables not read count as not read; the state stays connected.
        EXPECT_TRUE(Form().LastProgressLines().join("|").contains("cancelled by the user"))
            << Form().LastProgressLines().join("|").toStdString();
        EXPECT_EQ(test::StateText(Form()), "connected");
        return;
    }
    // The send: the PBX holds the edit exactly when the program says it reached it,
    // and an edit that did not reach it is still marked unsent.
    const bool markedUnsent = view->HasUnsentEdits();
    const bool saidReached = message.isEmpty() || message.contains("1 of 1 changed record reached");
    std::cout << "[ measured ] " << c.Name << ": " << (message.isEmpty() ? "sent" : message.toStdString()) << std::endl;
    EXPECT_EQ(markedUnsent, !saidReached);
    Sim->Stop();  // the PBX's programme, as its state file keeps it
    TOfflineProgramme pbx(LoadProgrammeFile(state), state);
    TTableRegistry& held = pbx.Registry();
    bool holds = false;
    if (c.View == 0) {
        std::string name;
        held.ExtParameters->GetExtName(1, name);
        holds = AnsiToUtf8(name) == typed.toStdString();
    } else if (c.View == 1) {
        std::string number, name;
        held.SpeedDials->GetSpeedDial(1, number, name);
        holds = AnsiToUtf8(name) == typed.toStdString();
    } else {
        TFBFbinData key;
        key.BtnNumber = 2;
        held.FlexButtons->GetButton(keysOf, 2, key);
        holds = key.FuncCode != keyBefore;
    }
    EXPECT_EQ(holds, saidReached);
}

INSTANTIATE_TEST_SUITE_P(ReadAndSends, DuringAnOperation,
                         ::testing::Values(OperationCase{"the_read_of_all_tables", -1},
                                           OperationCase{"the_extensions_send", 0},
                                           OperationCase{"the_speed_dials_send", 1},
                                           OperationCase{"the_keys_send", 2}),
                         [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
