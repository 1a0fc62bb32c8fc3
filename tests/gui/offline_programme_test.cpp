// A programme file worked on without a PBX in the main window: opened from
// the command line's FILE or File > Open programme... with no PBX running,
// edited in the three views (a name, a speed dial, a key), saved, reopened
// and compared with the original by pbxctl diff; undone and saved again it is
// the original byte for byte apart from its date. Files that cannot be opened
// are refused with the file and the reason, leaving what was open. The recent
// programmes live in the settings file's own section.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "support/gui_driver.h"
#include "support/pbxctl_against_sim.h"
#include "support/run_program.h"
#include "support/sim_view_host.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

// A model-5 programme, as pbxctl backup keeps it from pbxsim (stopped again:
// no PBX runs while the tests work offline).
class OfflineProgramme : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Sim = new test::TProgrammedSim("gui_offline", 5, 23, "4321");
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Original = new std::string(Sim->File("original.pbxp"));
        const test::ProgramResult backup = Sim->Ctl({"backup", *Original});
        ASSERT_EQ(backup.ExitCode, 0) << backup.All();
        Sim->Stop();
    }
    static void TearDownTestSuite() {
        delete Sim;
        delete Original;
        Sim = nullptr;
        Original = nullptr;
    }
    void TearDown() override {
        TForm1::ProgrammeChooser() = nullptr;
        Form.reset();
    }

    // A main window on settings of the temporary folder, opening `programme` at start when given.
    void Start(const std::string& programme = {}) {
        TStartOptions options;
        options.SettingsFile = QString::fromStdString(Dir.File("pbxprog.ini"));
        options.PasswordKeyFile = QString::fromStdString(Dir.File("password.key"));
        options.ProgrammeFile = QString::fromStdString(programme);
        Form = std::make_unique<TForm1>(options);
        Form->show();
    }
    // A copy of the original to work on.
    std::string Copy(const std::string& name) {
        const std::string path = Dir.File(name);
        std::filesystem::copy_file(*Original, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void ShowView(int tag) {
        auto* toggle = Form->findChild<QPushButton*>(kToggles[tag]);
        if (!toggle->isChecked()) toggle->click();
        ASSERT_NE(Form->CurrentView(), nullptr);
    }
    TRowsFrame* Rows() { return dynamic_cast<TRowsFrame*>(Form->CurrentView()); }
    TFlexBtnsFrame* Keys() { return dynamic_cast<TFlexBtnsFrame*>(Form->CurrentView()); }
    QString RowsCell(int row, int col) { return Rows()->Model()->index(row, col).data().toString(); }

    // A name, a speed dial's name and a key's label.
    void EditThree() {
        ASSERT_NO_FATAL_FAILURE(ShowView(0));
        ASSERT_TRUE(Rows()->Model()->setData(Rows()->Model()->index(4, 2), "Offline E4", Qt::EditRole));
        ASSERT_NO_FATAL_FAILURE(ShowView(1));
        ASSERT_TRUE(Rows()->Model()->setData(Rows()->Model()->index(7, 1), "Offline S7", Qt::EditRole));
        ASSERT_NO_FATAL_FAILURE(ShowView(2));
        QAbstractItemModel* keys = Keys()->FunctionsGrid()->model();
        ASSERT_TRUE(keys->setData(keys->index(2, 5), "OffKey", Qt::EditRole));
    }
    void UndoThree() {
        ASSERT_NO_FATAL_FAILURE(ShowView(2));
        Keys()->UndoEdit();
        ASSERT_NO_FATAL_FAILURE(ShowView(1));
        Rows()->UndoEdit();
        ASSERT_NO_FATAL_FAILURE(ShowView(0));
        Rows()->UndoEdit();
    }

    static test::TProgrammedSim* Sim;
    static std::string* Original;
    test::TempFolder Dir;
    std::unique_ptr<TForm1> Form;
};

test::TProgrammedSim* OfflineProgramme::Sim = nullptr;
std::string* OfflineProgramme::Original = nullptr;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The file's bytes with its date set to another's (the hash follows).
ByteString WithDateOf(const std::string& path, const std::string& datedBy) {
    TProgrammeFile file = LoadProgrammeFile(path);
    file.Date = LoadProgrammeFile(datedBy).Date;
    return EncodeProgrammeFile(file);
}

enum class TOpenWay { CommandLine, FileMenu };

class OfflineOpen : public OfflineProgramme, public ::testing::WithParamInterface<TOpenWay> {};

TEST_P(OfflineOpen, EditSaveReopenDiffAndUndoBackToTheOriginal) {
    const std::string work = Copy("site.pbxp");
    if (GetParam() == TOpenWay::CommandLine) {
        Start(work);
    } else {
        Start();
        TForm1::ProgrammeChooser() = [&](QWidget*, bool save, const QString&) {
            return save ? QString() : QString::fromStdString(work);
        };
        Form->findChild<QAction*>("OpenProgrammeMI")->trigger();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
    EXPECT_TRUE(Form->windowTitle().contains("offline: site.pbxp")) << Form->windowTitle().toStdString();
    EXPECT_EQ(test::StateText(*Form), "offline");
    EXPECT_FALSE(Form->IsConnected());
    EXPECT_EQ(Form->Comm().Link(), nullptr);  // no link was opened
    ASSERT_NE(Rows(), nullptr);               // the extensions view, as after a connection
    EXPECT_FALSE(Form->ProgrammeUnsaved());

    ASSERT_NO_FATAL_FAILURE(EditThree());
    EXPECT_TRUE(Form->ProgrammeUnsaved());
    // Nothing is sent: the view's Send is refused with what to do instead.
    Form->CurrentView()->SendCommand();
    EXPECT_TRUE(test::NoticeText(*Form).contains("Offline: nothing is sent")) << test::NoticeText(*Form).toStdString();
    EXPECT_EQ(Form->Comm().Link(), nullptr);

    Form->findChild<QAction*>("SaveProgrammeMI")->trigger();
    EXPECT_FALSE(Form->ProgrammeUnsaved());
    const test::ProgramResult diff = test::RunProgram(test::ProgramPath("pbxctl"), {"diff", *Original, work});
    EXPECT_EQ(diff.ExitCode, 1) << diff.All();
    const std::vector<std::string> lines = Lines(diff.Out);
    ASSERT_EQ(lines.size(), 4u) << diff.Out;  // the header and the three changes
    EXPECT_NE(lines[1].find("Offline E4"), std::string::npos) << diff.Out;
    EXPECT_NE(diff.Out.find("speed dial"), std::string::npos) << diff.Out;
    EXPECT_NE(diff.Out.find("Offline S7"), std::string::npos) << diff.Out;
    EXPECT_NE(diff.Out.find("OffKey"), std::string::npos) << diff.Out;

    // Reopened in a second window: the edits are there.
    {
        auto saved = std::move(Form);
        Start(work);
        ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
        EXPECT_EQ(RowsCell(4, 2), "Offline E4");
        EXPECT_FALSE(Form->ProgrammeUnsaved());
        Form = std::move(saved);
    }

    // Undone in the first window and saved: the original again, but for its date.
    ASSERT_NO_FATAL_FAILURE(UndoThree());
    EXPECT_TRUE(Form->ProgrammeUnsaved());  // differs from what was saved last
    ASSERT_TRUE(Form->SaveProgrammeCommand());
    EXPECT_EQ(WithDateOf(work, *Original), ReadProgrammeFileBytes(*Original));
    const test::ProgramResult same = test::RunProgram(test::ProgramPath("pbxctl"), {"diff", *Original, work});
    EXPECT_EQ(same.ExitCode, 0) << same.All();
}

INSTANTIATE_TEST_SUITE_P(Ways, OfflineOpen, ::testing::Values(TOpenWay::CommandLine, TOpenWay::FileMenu),
                         [](const auto& info) { return info.param == TOpenWay::CommandLine ? "CommandLine" : "FileMenu"; });

TEST_F(OfflineProgramme, SaveAsWritesANewFileAndTheCaptionFollowsIt) {
    const std::string work = Copy("site.pbxp");
    Start(work);
    ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(EditThree());
    const std::string other = Dir.File("copy of site");  // ".pbxp" is added
    TForm1::ProgrammeChooser() = [&](QWidget*, bool save, const QString&) {
        return save ? QString::fromStdString(other) : QString();
    };
    ASSERT_TRUE(Form->SaveProgrammeAsCommand());
    EXPECT_TRUE(Form->windowTitle().contains("offline: copy of site.pbxp")) << Form->windowTitle().toStdString();
    EXPECT_EQ(ReadProgrammeFileBytes(work), ReadProgrammeFileBytes(*Original));  // left as it was
    const TProgrammeFile saved = LoadProgrammeFile(other + ".pbxp");
    const TProgrammeFile original = LoadProgrammeFile(*Original);
    // What the user did not change is kept: model, identity replies, program field.
    EXPECT_EQ(saved.Model, 5);
    EXPECT_EQ(saved.PbxTypeReply, original.PbxTypeReply);
    EXPECT_EQ(saved.VersionReply, original.VersionReply);
    EXPECT_EQ(saved.FirmwareText, original.FirmwareText);
    EXPECT_EQ(saved.Program, original.Program);
    EXPECT_EQ(saved.Blocks.size(), original.Blocks.size());
}

// Closing, opening another programme or connecting with unsaved changes asks:
// save, discard, or stay.
// Offline nothing is sent: the status bar counts unsaved changes, and
// closing a view with an edit asks about the programme file, not the PBX.
TEST_F(OfflineProgramme, EditsAreCalledUnsaved) {
    Start(Copy("site.pbxp"));
    ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(ShowView(0));
    auto* panel = Form->findChild<QLabel*>("UnsentPanel");
    EXPECT_EQ(panel->text(), "Extensions: no unsaved changes");
    ASSERT_TRUE(Rows()->Model()->setData(Rows()->Model()->index(4, 2), "Offline E4", Qt::EditRole));
    EXPECT_EQ(panel->text(), "Extensions: 1 unsaved change");

    QString asked;
    test::WhenMessageBox(QMessageBox::No, &asked);
    Form->findChild<QPushButton*>(kToggles[0])->click();  // the shown view's toggle released: it would close
    EXPECT_EQ(asked.toStdString(), "Data were changed.\nClose and drop the changes not saved to the programme file?");
    ASSERT_NE(Rows(), nullptr);
    EXPECT_EQ(RowsCell(4, 2), "Offline E4");
    EXPECT_TRUE(Form->ProgrammeUnsaved());
}

TEST_F(OfflineProgramme, LeavingUnsavedChangesAsks) {
    const std::string work = Copy("site.pbxp");
    Start(work);
    ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(EditThree());

    QString asked;
    test::WhenMessageBox(QMessageBox::Cancel, &asked);  // stay
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(asked.contains("site.pbxp")) << asked.toStdString();
    EXPECT_TRUE(Form->IsOffline());

    const std::string other = Copy("other.pbxp");
    test::WhenMessageBox(QMessageBox::Cancel);
    EXPECT_FALSE(Form->OpenProgramme(QString::fromStdString(other)));
    EXPECT_EQ(Form->OfflineFile().toStdString(), work);
    EXPECT_TRUE(Form->ProgrammeUnsaved());

    test::WhenMessageBox(QMessageBox::Save);
    EXPECT_TRUE(Form->OpenProgramme(QString::fromStdString(other)));
    EXPECT_EQ(Form->OfflineFile().toStdString(), other);
    EXPECT_NE(ReadProgrammeFileBytes(work), ReadProgrammeFileBytes(*Original));  // saved on the way

    ASSERT_NO_FATAL_FAILURE(EditThree());
    test::WhenMessageBox(QMessageBox::Discard);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(ReadProgrammeFileBytes(other), ReadProgrammeFileBytes(*Original));  // discarded
}

struct BadProgramme {
    const char* Name;
    std::function<void(const std::string& path, const std::string& original)> Make;
    const char* Said;  // part of the error
};

void PrintTo(const BadProgramme& c, std::ostream* os) { *os << c.Name; }

class OfflineRefused : public OfflineProgramme, public ::testing::WithParamInterface<BadProgramme> {};

// A file that cannot be worked on is refused naming the file and what is
// wrong; the programme open before stays open, edits and all.
TEST_P(OfflineRefused, NamingTheFileAndReplacingNothing) {
    const BadProgramme& c = GetParam();
    const std::string work = Copy("site.pbxp");
    Start(work);
    ASSERT_TRUE(test::WaitUntil([&] { return Form->IsOffline(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(ShowView(0));
    ASSERT_TRUE(Rows()->Model()->setData(Rows()->Model()->index(4, 2), "Kept here", Qt::EditRole));

    const std::string bad = Dir.File("bad.pbxp");
    c.Make(bad, *Original);
    QString said;
    test::WhenMessageBox(QMessageBox::Ok, &said);
    EXPECT_FALSE(Form->OpenProgramme(QString::fromStdString(bad)));
    EXPECT_TRUE(said.contains(QString::fromStdString(bad))) << said.toStdString();
    EXPECT_TRUE(said.contains(c.Said)) << said.toStdString();
    EXPECT_EQ(Form->OfflineFile().toStdString(), work);
    ASSERT_NO_FATAL_FAILURE(ShowView(0));
    EXPECT_EQ(RowsCell(4, 2), "Kept here");
    EXPECT_TRUE(Form->ProgrammeUnsaved());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OfflineRefused,
    ::testing::Values(
        BadProgramme{"damaged",
                     [](const std::string& path, const std::string& original) {
                         ByteString bytes = ReadProgrammeFileBytes(original);
                         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
                         std::ofstream(path, std::ios::binary) << bytes;
                     },
                     "damaged"},
        BadProgramme{"no_model",
                     [](const std::string& path, const std::string& original) {
                         TProgrammeFile file = LoadProgrammeFile(original);
                         file.Model = -1;
                         SaveProgrammeFile(file, path);
                     },
                     "names no PBX model"},
        BadProgramme{"a_table_missing",
                     [](const std::string& path, const std::string& original) {
                         TProgrammeFile file = LoadProgrammeFile(original);
                         file.Blocks.erase(TFlexButtons::LabelBlockId);
                         SaveProgrammeFile(file, path);
                     },
                     "Flex buttons"},
        BadProgramme{"not_a_programme",
                     [](const std::string& path, const std::string&) { std::ofstream(path) << "[Connect]\n"; },
                     "bad.pbxp"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OfflineProgramme, RecentProgrammesNewestFirstKeptInTheSettingsFile) {
    const std::string a = Copy("a.pbxp"), b = Copy("b.pbxp");
    Start();
    ASSERT_TRUE(Form->OpenProgramme(QString::fromStdString(a)));
    ASSERT_TRUE(Form->OpenProgramme(QString::fromStdString(b)));
    ASSERT_TRUE(Form->OpenProgramme(QString::fromStdString(a)));
    EXPECT_EQ(Form->RecentProgrammes().Files(), (std::vector<std::string>{a, b}));
    Form.reset();

    std::ifstream ini(Dir.File("pbxprog.ini"));
    const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Recent programmes]"), std::string::npos) << text;
    EXPECT_NE(text.find("File1=" + a), std::string::npos) << text;

    // The next start shows them in the File menu; a file gone says so when chosen.
    Start();
    auto* menu = Form->findChild<QMenu*>("RecentProgrammesMI");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->text().contains("a.pbxp"));
    std::filesystem::remove(b);
    QString said;
    test::WhenMessageBox(QMessageBox::Ok, &said);
    menu->actions()[1]->trigger();
    EXPECT_TRUE(said.contains("no longer exists")) << said.toStdString();
    EXPECT_FALSE(Form->IsOffline());
    EXPECT_EQ(Form->RecentProgrammes().Files(), (std::vector<std::string>{a}));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(Form->IsOffline());
}

}  // namespace
}  // namespace pbx
