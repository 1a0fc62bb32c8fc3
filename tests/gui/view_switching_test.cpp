// View switching (a changed view kept with its edits), the close question
// answered Yes and No, the close request a view posts, and "Save all" read
// back by xlrd.
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/workbook_peers.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/qt/frame_base.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::TFormSetup;
using test::TSimProcess;

struct TConnected : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(Sim.Start()) << Sim.Error();
        Setup = std::make_unique<TFormSetup>(test::LanSettings(Sim.Port(), 5));
        ASSERT_EQ(Setup->Connect(), test::ReadAllOkLines());
    }
    TForm1& Form() { return Setup->Form(); }
    QPushButton* Toggle(const char* name) { return Form().findChild<QPushButton*>(name); }
    std::string ViewName() { return Form().CurrentView() ? Form().CurrentView()->objectName().toStdString() : "none"; }
    std::string Down() {
        std::string down;
        for (const char* name : {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"})
            if (Toggle(name)->isChecked()) down += down.empty() ? name : std::string(",") + name;
        return down;
    }
    TSimProcess Sim{{"--model", "5"}};
    std::unique_ptr<TFormSetup> Setup;
};

// Switching never drops edits: a changed view is kept (hidden) with them and
// comes back as it was; only closing a view asks.
TEST_F(TConnected, SwitchingKeepsAChangedViewAndClosingAsks) {
    EXPECT_EQ(ViewName(), "MainExtFrame");
    EXPECT_EQ(Down(), "ExtensionsTgl");
    // Unchanged: no question.
    {
        test::TModalWatch watch;
        Toggle("SpdDialTgl")->click();
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_EQ(ViewName(), "SpeedDialFrame");
    EXPECT_EQ(Down(), "SpdDialTgl");

    // Changed: no question either; the view is kept with its edit.
    TBaseFrame* speedDials = Form().CurrentView();
    ASSERT_TRUE(test::EditFirstName(speedDials));
    {
        test::TModalWatch watch;
        Toggle("ExtensionsTgl")->click();
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_EQ(ViewName(), "MainExtFrame");
    EXPECT_EQ(Down(), "ExtensionsTgl");
    EXPECT_EQ(Form().ViewOf(1), speedDials);
    EXPECT_FALSE(speedDials->isVisible());
    Toggle("SpdDialTgl")->click();
    EXPECT_EQ(Form().CurrentView(), speedDials);
    EXPECT_TRUE(speedDials->HasUnsentEdits());
    EXPECT_EQ(Down(), "SpdDialTgl");

    // The toggle of the shown view with edits, answered No: it goes back down.
    test::WhenMessageBox(QMessageBox::No);
    Toggle("SpdDialTgl")->click();
    EXPECT_EQ(Form().CurrentView(), speedDials);
    EXPECT_EQ(Down(), "SpdDialTgl");

    // Answered Yes: the view goes, with its edits.
    test::WhenMessageBox(QMessageBox::Yes);
    Toggle("SpdDialTgl")->click();
    EXPECT_EQ(ViewName(), "none");
    EXPECT_EQ(Form().ViewOf(1), nullptr);
    EXPECT_EQ(Down(), "");

    // A view without edits, released: no question, no view.
    Toggle("FlexBtnsTgl")->click();
    EXPECT_EQ(ViewName(), "FlexBtnsFrame");
    {
        test::TModalWatch watch;
        Toggle("FlexBtnsTgl")->click();
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_EQ(ViewName(), "none");
    EXPECT_EQ(Down(), "");
}

TEST_F(TConnected, AViewsCloseRequestClosesItAfterItsHandler) {
    TBaseFrame* view = Form().CurrentView();
    ASSERT_NE(view, nullptr);
    view->RequestClose();
    // Posted, not sent: the view is still there until the event loop runs.
    EXPECT_EQ(Form().CurrentView(), view);
    QApplication::processEvents();
    EXPECT_EQ(ViewName(), "none");
    EXPECT_EQ(Down(), "");
    // A changed view answered No stays.
    Toggle("SpdDialTgl")->click();
    ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));
    test::WhenMessageBox(QMessageBox::No);
    Form().CurrentView()->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(ViewName(), "SpeedDialFrame");
}

TEST_F(TConnected, SaveAllWritesTheTablesUnderTheProposedName) {
    if (const std::string why = test::PythonPeersMissing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));  // unsent edits are not part of it
    QString proposed;
    QString done;
    const std::string target = Setup->Folder().File("all.xls");
    test::WhenReady([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        dialog->selectFile(QString::fromStdString(target));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        test::WhenMessageBox(QMessageBox::Ok, &done);
        return true;
    });
    Form().findChild<QAction*>("SaveAsAction")->trigger();
    EXPECT_EQ(proposed.toStdString(), "PBX data " + ShortDateText() + ".xls");
    EXPECT_EQ(done, "Done.");
    const test::PeerRun r = test::RunPython(test::XlrdDumpScript, {target});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"Extensions\""), std::string::npos) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("\"name\": \"Speed dials\""), std::string::npos);
    EXPECT_NE(r.out.find("[\"#\", \"Extension\", \"Name\", \"COS\"]"), std::string::npos);
    EXPECT_NE(r.out.find("[\"#\", \"Name\", \"Number\"]"), std::string::npos);
    // The first extension row, as the table holds it.
    TMainExtDSlist rows;
    rows.LoadFromTable(*Form().Tables().ExtParameters, *Form().Tables().FlexNumber);
    ASSERT_GT(rows.Count(), 0);
    std::string first = "[";
    for (std::size_t j = 0; j < rows.Row(0).size(); ++j) first += (j ? ", \"" : "\"") + rows.Row(0)[j] + "\"";
    first += "]";
    EXPECT_NE(r.out.find(first), std::string::npos) << first;
}

}  // namespace
}  // namespace pbx
