// Reconnect after the PBX was stopped and started again, with unsent edits in
// all three views, in the main window against pbxsim. While it was stopped
// its programme changed (as if someone had programmed it from a telephone):
// records only the user changed keep the user's edits, records only the PBX
// changed take the PBX's value, and records both changed are listed for the
// user to choose "mine" or "the PBX's", for all or one by one. After the
// sends the PBX's programme equals the expected merge, compared as programme
// files. A PBX with another type reply gets nothing merged.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/merge_dialog.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "protocol/pbx_replies.h"
#include "support/gui_driver.h"
#include "support/read_tables.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

// Every case has records only the user changed (1), only the PBX changed (3)
// and both changed (2); the choice decides the last.
enum class Choice { AllMine, AllPbx, EachOwn, OtherPbx };

struct MergeCase {
    const char* Name;
    Choice Pick;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.Name; }

// The values one record ends with: the user's, the PBX's, or the one chosen.
struct Values {
    std::string Ext1, Ext2, Ext3, Spd1, Spd2, Spd3, Key2, Key3, Key4;
};

// Sets the values of the records into a programme (the PBX's state file).
void Program(TTableRegistry& t, const std::string& ext, const Values& v) {
    auto name = [&](int record, const std::string& text) {
        if (!text.empty()) t.ExtParameters->SetExtName(record, Utf8ToAnsi(text));
    };
    name(1, v.Ext1), name(2, v.Ext2), name(3, v.Ext3);
    auto speed = [&](int entry, const std::string& text) {
        if (text.empty()) return;
        std::string number, old;
        t.SpeedDials->GetSpeedDial(entry, number, old);
        t.SpeedDials->SetSpeedDial(entry, number, Utf8ToAnsi(text));
    };
    speed(1, v.Spd1), speed(2, v.Spd2), speed(3, v.Spd3);
    auto label = [&](int b, const std::string& text) {
        if (text.empty()) return;
        TFBFbinData rec;
        rec.BtnNumber = b;
        t.FlexButtons->GetButton(ext, b, rec);
        rec.BtnLabel = Utf8ToAnsi(text);
        t.FlexButtons->SetButton(ext, b, rec);
    };
    label(2, v.Key2), label(3, v.Key3), label(4, v.Key4);
}

class ReconnectWithEdits : public ::testing::TestWithParam<MergeCase> {
protected:
    TForm1& Form() { return Setup->Form(); }
    void ShowView(int tag) {
        QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[tag]);
        if (!toggle->isChecked()) toggle->click();
    }
    test::TempFolder Dir;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_P(ReconnectWithEdits, TheEditsMergeRecordByRecordAndThePbxHoldsTheMerge) {
    const MergeCase& c = GetParam();
    const std::string state = Dir.File("pbx.state");
    auto sim = std::make_unique<test::TSimProcess>(std::vector<std::string>{"--model", "5", "--state", state});
    ASSERT_TRUE(sim->Start()) << sim->Error();
    const int port = sim->Port();
    Setup = std::make_unique<test::TFormSetup>(test::LanSettings(port, 5));
    test::ShortLinkTimeout(Form(), 1500);
    Setup->Connect();
    ASSERT_TRUE(Form().IsConnected());

    // The user's edits, in all three views.
    const Values mine{"Mine E1", "Mine E2", "", "Mine S1", "Mine S2", "", "MineK2", "MineK3", ""};
    auto* ext = dynamic_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(ext, nullptr);
    ASSERT_TRUE(ext->Model()->setData(ext->Model()->index(1, 2), "Mine E1", Qt::EditRole));
    ASSERT_TRUE(ext->Model()->setData(ext->Model()->index(2, 2), "Mine E2", Qt::EditRole));
    ShowView(1);
    auto* spd = dynamic_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(spd, nullptr);
    ASSERT_TRUE(spd->Model()->setData(spd->Model()->index(1, 1), "Mine S1", Qt::EditRole));
    ASSERT_TRUE(spd->Model()->setData(spd->Model()->index(2, 1), "Mine S2", Qt::EditRole));
    ShowView(2);
    auto* keys = dynamic_cast<TFlexBtnsFrame*>(Form().CurrentView());
    ASSERT_NE(keys, nullptr);
    const std::string first = keys->Keys().Extension();
    QAbstractItemModel* grid = keys->FunctionsGrid()->model();
    ASSERT_TRUE(grid->setData(grid->index(1, 5), "MineK2", Qt::EditRole));
    ASSERT_TRUE(grid->setData(grid->index(2, 5), "MineK3", Qt::EditRole));
    for (int tag = 0; tag < 3; ++tag) ASSERT_TRUE(Form().ViewOf(tag)->HasUnsentEdits()) << tag;

    // The PBX stops; its programme changes meanwhile: records 2 (both) and 3 (the PBX only).
    sim->Stop();
    ASSERT_EQ(test::StateText(Form()), "connected");  // nothing was asked of it yet
    const Values pbxChanges{"", "Pbx E2", "Pbx E3", "", "Pbx S2", "Pbx S3", "", "PbxK3", "PbxK4"};
    {
        TProgrammeFile file = LoadProgrammeFile(state);
        TOfflineProgramme prog(file, state);
        Program(prog.Registry(), first, pbxChanges);
        StoreTables(ProgrammeTables(prog.Registry(), 5), file);
        // Another PBX answers at the same place: its type reply is another model's.
        if (c.Pick == Choice::OtherPbx) file.PbxTypeReply = BuildPbxTypeReply(Bytes({0x11, 0x01, 0x00, 0x00, 6}));
        SaveProgrammeFile(file, state);
    }
    const TProgrammeFile pbxBefore = LoadProgrammeFile(state);

    // A send finds the PBX gone: the link is lost, the edits stay.
    ShowView(0);
    {
        test::TUserAnswers user;
        Form().CurrentView()->findChild<QPushButton*>("ApplyBtn")->click();
    }
    ASSERT_TRUE(test::StateText(Form()).rfind("disconnected (link lost: ", 0) == 0) << test::StateText(Form());
    for (int tag = 0; tag < 3; ++tag) ASSERT_TRUE(Form().ViewOf(tag)->HasUnsentEdits()) << tag;

    sim = std::make_unique<test::TSimProcess>(
        std::vector<std::string>{"--lan", "127.0.0.1:" + std::to_string(port), "--model", "5", "--state", state});
    ASSERT_TRUE(sim->Start()) << sim->Error();

    // Reconnect; the conflicts are chosen as the case says.
    std::vector<std::string> listed;
    test::WhenReady([&] {
        auto* dialog = qobject_cast<TMergeDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        auto* list = dialog->findChild<QTableWidget*>("ConflictList");
        for (int row = 0; row < list->rowCount(); ++row) {
            listed.push_back(list->item(row, 0)->text().toStdString() + " | " + list->item(row, 1)->text().toStdString() +
                             " | " + list->item(row, 3)->text().toStdString() + " | " +
                             list->item(row, 4)->text().toStdString());
            if (c.Pick == Choice::EachOwn) {
                // Extensions: mine; the rest: the PBX's; chosen in each row's list.
                auto* keep = qobject_cast<QComboBox*>(list->cellWidget(row, 5));
                keep->setCurrentIndex(list->item(row, 0)->text() == "Extensions" ? 1 : 2);
            }
        }
        if (c.Pick == Choice::AllMine) dialog->findChild<QPushButton*>("AllMineBtn")->click();
        if (c.Pick == Choice::AllPbx) dialog->findChild<QPushButton*>("AllPbxBtn")->click();
        dialog->findChild<QPushButton*>("OkBtn")->click();
        return true;
    });
    test::TUserAnswers user;
    Form().ConnectActionExecute();
    ASSERT_EQ(test::StateText(Form()), "connected");

    if (c.Pick == Choice::OtherPbx) {
        // Nothing merged: the views hold no edits, the file was set aside and named.
        EXPECT_TRUE(listed.empty());
        ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
        EXPECT_TRUE(user.Texts[0].contains("were made on another PBX")) << user.Texts[0].toStdString();
        EXPECT_TRUE(user.Texts[0].contains("Nothing was merged"));
        for (int tag = 0; tag < 3; ++tag)
            EXPECT_TRUE(Form().ViewOf(tag) == nullptr || !Form().ViewOf(tag)->HasUnsentEdits()) << tag;
        bool aside = false;
        for (const auto& entry : std::filesystem::directory_iterator(Setup->Folder().Path()))
            aside = aside || entry.path().filename().string().find("(other PBX") != std::string::npos;
        EXPECT_TRUE(aside);
        return;
    }
    EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    // The three records both changed, in the user's terms, with both values.
    ASSERT_EQ(listed.size(), 3u);
    std::string all;
    for (const std::string& l : listed) all += l + "\n";
    EXPECT_NE(all.find("Extensions | extension 102 | \"Mine E2\" | \"Pbx E2\""), std::string::npos) << all;
    EXPECT_NE(all.find("Speed dials | speed dial 2 | \"Mine S2\" | \"Pbx S2\""), std::string::npos) << all;
    EXPECT_NE(all.find(" key 3 | \"MineK3\" | \"PbxK3\""), std::string::npos) << all;

    // Everything put back is sent, view by view.
    for (int tag = 0; tag < 3; ++tag) {
        SCOPED_TRACE(kToggles[tag]);
        ShowView(tag);
        TBaseFrame* view = Form().CurrentView();
        ASSERT_NE(view, nullptr);
        if (!view->HasUnsentEdits()) continue;
        view->findChild<QPushButton*>("ApplyBtn")->click();
        EXPECT_FALSE(view->HasUnsentEdits());
    }
    EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    Form().ConnectActionExecute();
    ASSERT_FALSE(Form().IsConnected());

    // The expected merge: the PBX's programme with the records the merge keeps as the user's.
    Values expected = pbxChanges;
    expected.Ext1 = mine.Ext1, expected.Spd1 = mine.Spd1, expected.Key2 = mine.Key2;
    const bool mineE = c.Pick == Choice::AllMine || c.Pick == Choice::EachOwn;
    const bool mineRest = c.Pick == Choice::AllMine;
    expected.Ext2 = mineE ? mine.Ext2 : pbxChanges.Ext2;
    expected.Spd2 = mineRest ? mine.Spd2 : pbxChanges.Spd2;
    expected.Key3 = mineRest ? mine.Key3 : pbxChanges.Key3;
    TProgrammeFile want = pbxBefore;
    {
        TOfflineProgramme prog(want, state);
        Program(prog.Registry(), first, expected);
        StoreTables(ProgrammeTables(prog.Registry(), 5), want);
    }
    test::TPbxTables pbx(5, port, "8052");
    const TProgrammeFile held = CaptureProgramme(pbx.Comm, pbx.Registry);
    int compared = 0;
    for (const TProgrammeTable& table : ProgrammeTables(pbx.Registry, 5))
        for (const TTableBlock& block : table.Blocks) {
            SCOPED_TRACE(table.Name + " " + BlockIdText(block.Id));
            const ByteString *got = held.Find(block.Id), *expect = want.Find(block.Id);
            ASSERT_NE(got, nullptr);
            ASSERT_NE(expect, nullptr);
            EXPECT_TRUE(*got == *expect) << "the PBX's block differs from the expected merge";
            ++compared;
        }
    EXPECT_GE(compared, 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconnectWithEdits,
                         ::testing::Values(MergeCase{"both_changed_all_mine", Choice::AllMine},
                                           MergeCase{"both_changed_all_the_pbxs", Choice::AllPbx},
                                           MergeCase{"both_changed_each_chosen", Choice::EachOwn},
                                           MergeCase{"another_pbx_merges_nothing", Choice::OtherPbx}),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
