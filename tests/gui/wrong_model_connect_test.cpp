// Connect, in the main window against pbxsim, with a model whose password is
// coded like the PBX's (so the login passes): the window says that the PBX
// does not hold the model's tables, holds none of them (no view opens, every
// table is empty), is disconnected, and leaves the edits kept for that model
// untouched; with the right model the same PBX then connects as usual.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "programme/programme_tables.h"
#include "programme/recovery_file.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "views/qt/frame_base.h"

namespace pbx {
namespace {

const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

struct TModels {
    int Pbx;    // the model pbxsim is
    int Named;  // the model the program is set to
};

void PrintTo(const TModels& m, std::ostream* os) { *os << "pbx " << m.Pbx << ", named " << m.Named; }

// Message boxes that appear are counted and closed: one that is not expected
// fails the test instead of leaving it waiting.
class TMessageBoxWatch {
public:
    TMessageBoxWatch() {
        test::WhenReady([count = Count, alive = Alive] {
            if (!*alive) return true;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++*count;
                box->close();
            }
            return false;
        }, 600000);
    }
    ~TMessageBoxWatch() { *Alive = false; }
    int Seen() const { return *Count; }

private:
    std::shared_ptr<int> Count = std::make_shared<int>(0);
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

class WrongModelConnect : public ::testing::TestWithParam<TModels> {};

TEST_P(WrongModelConnect, IsRefusedAndDisconnectedAndTheRightModelConnects) {
    const TModels m = GetParam();
    test::TSimProcess sim({"--model", std::to_string(m.Pbx)});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    test::TFormSetup setup(test::LanSettings(sim.Port(), m.Named));
    TForm1& form = setup.Form();

    // Edits kept from an earlier session with a PBX of the named model at this place.
    const std::string kept = RecoveryFilePath(setup.Folder().Path(), m.Named, ConnectionPlace(form.Settings()));
    const std::string keptBytes = "edits kept for the named model";
    std::ofstream(kept, std::ios::binary) << keptBytes;

    QStringList lines;
    {
        TMessageBoxWatch boxes;
        setup.Connect(true);
        lines = form.LastProgressLines();  // every line, also those added after Close was shown
        EXPECT_EQ(boxes.Seen(), 0);
    }
    // Said in the command line's words, as the read's last line.
    const QString said = QString::fromStdString("the PBX does not hold the tables of " + PbxModelText(m.Named) +
                                                ": is the model right? (");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(said)) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.last().endsWith("the PBX was disconnected and no table is shown")) << lines.last().toStdString();

    // Disconnected, logged out, nothing of the PBX held.
    EXPECT_FALSE(form.IsConnected());
    EXPECT_FALSE(form.Comm().LoggedIn);
    EXPECT_EQ(test::StateText(form), "disconnected");
    EXPECT_EQ(form.findChild<QAction*>("ConnectAction")->text(), "Connect");
    for (TPbxBaseData* table : form.ReadAllList().AllTables()) {
        SCOPED_TRACE(form.ReadAllList().TableName(table));
        for (const ByteString& block : table->Blocks) EXPECT_TRUE(block.empty());
        EXPECT_FALSE(form.ReadAllList().IsRead(table));
    }
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_FALSE(form.findChild<QPushButton*>(kToggles[tag])->isEnabled()) << kToggles[tag];
        form.ShowViewOfTag(tag);
        EXPECT_EQ(form.CurrentView(), nullptr) << kToggles[tag];
        EXPECT_EQ(form.ViewOf(tag), nullptr) << kToggles[tag];
    }
    EXPECT_EQ(test::FileBytes(kept), keptBytes) << "the kept edits were touched";

    // The right model: every table read, the extensions view shown.
    form.Settings().PbxModelId = m.Pbx;
    {
        TMessageBoxWatch boxes;
        EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
        EXPECT_EQ(boxes.Seen(), 0);
    }
    EXPECT_TRUE(form.IsConnected());
    EXPECT_EQ(test::StateText(form), "connected");
    for (TPbxBaseData* table : form.ReadAllList().AllTables()) EXPECT_TRUE(form.ReadAllList().IsRead(table));
    ASSERT_NE(form.CurrentView(), nullptr);
    EXPECT_NE(form.CurrentView()->objectName(), "NotReadFrame");
    EXPECT_EQ(test::FileBytes(kept), keptBytes) << "the kept edits were touched";
    form.ConnectActionExecute();  // disconnect: nothing unsent
    EXPECT_FALSE(form.IsConnected());
}

// 2 and 5 exclusive-or the password with 0x5B, 0 and 1 send it as typed;
// model 1's PBX answers every request of model 0 (only a key slot past
// model 0's last tells them apart), and model 0 is the right one once.
INSTANTIATE_TEST_SUITE_P(AlikeCodedModels, WrongModelConnect,
                         ::testing::Values(TModels{5, 2}, TModels{1, 0}, TModels{0, 1}),
                         [](const ::testing::TestParamInfo<TModels>& info) {
                             return "Pbx" + std::to_string(info.param.Pbx) + "Named" + std::to_string(info.param.Named);
                         });

}  // namespace
}  // namespace pbx
