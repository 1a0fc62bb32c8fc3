// "Send to PBX" of each of the three views against a PBX whose write goes
// wrong (silence where the acknowledgement is due, a wrong acknowledgement,
// the link dropped at the first write frame), on a record-addressed and a
// whole-block model. The message says what the PBX holds (read back) or that
// it is unknown, in pbxctl's words, and a fresh read of the PBX agrees.
#include <QApplication>
#include <QTableView>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::TPbxTables;
using test::TSimViewHost;
using test::TUserAnswers;

struct TFaultCase {
    const char* View;
    int Model;
    const char* Kind;  // silencewrite, wrongack, drop
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.View << " model " << c.Model << " " << c.Kind; }

// The block the view's send writes first.
const char* BlockOf(const std::string& view) {
    if (view == "extensions") return "250A0200";
    if (view == "speed_dials") return "42010400";
    return "43080100";
}


class ViewsWriteFaults : public ::testing::TestWithParam<TFaultCase> {
protected:
    // The programme the view host serves (its generator's seed 7), as a state file.
    std::string StateOf(int model) {
        const std::string path = ::testing::TempDir() + "views_write_faults_" + std::to_string(model) + ".state";
        TPbxProgramme programme;
        for (auto& [id, image] : MakeProgrammeBlocks(model, 7)) programme.Set(id, image);
        programme.Save(path);
        return path;
    }

    void TearDown() override {
        Frame.reset();
        Host.reset();
    }

    void Open() {
        const TFaultCase& c = GetParam();
        const std::string kind = c.Kind;
        const std::string fault = kind == "drop" ? "drop@frame=" + std::to_string(test::FramesBeforeWrites(c.Model, StateOf(c.Model), "4321") + 1)
                                                 : kind + "@block=" + BlockOf(c.View);
        Host = std::make_unique<TSimViewHost>(std::string("gui_faults_") + c.View, c.Model,
                                              std::vector<std::string>{"--fault", fault});
        ASSERT_TRUE(Host->Start()) << Host->Error;
        const std::string view = c.View;
        if (view == "extensions") {
            OpenRows<TMainExtFrame>(vtExtensions, 2, 2, [](TPbxTables& pbx) {
                std::string name;
                pbx.Registry.ExtParameters->GetExtName(2, name);
                return AnsiToUtf8(name);  // as the grid shows it
            });
        } else if (view == "speed_dials") {
            OpenRows<TSpeedDialFrame>(vtSpeedDials, 1, 3, [](TPbxTables& pbx) {
                std::string number, name;
                pbx.Registry.SpeedDials->GetSpeedDial(3, number, name);
                return AnsiToUtf8(name);
            });
        } else {
            OpenKeys();
        }
    }

    // A name typed into one row of the extensions or speed dials view.
    template <class TView>
    void OpenRows(TViewTag cls, int column, int row, std::function<std::string(TPbxTables&)> stored) {
        auto frame = test::ShowView<TView>(*Host, CreateFrame(cls, *Host));
        TView* f = frame.get();
        const QModelIndex index = f->Proxy()->mapFromSource(f->Model()->index(row, column));
        Before = index.data().toString().toStdString();
        New = Before == "Faulty send" ? "Faulty again" : "Faulty send";
        ASSERT_TRUE(f->Proxy()->setData(index, QString::fromStdString(New), Qt::EditRole));
        Stored = std::move(stored);
        Send = [f] { f->ApplyBtnClick(); };
        Frame = std::move(frame);
    }

    // The first key of the first extension that can take another function becomes "Conference".
    void OpenKeys() {
        TDoubleStringList exts;
        FillExtensionList(*Host->Tables().ExtParameters, *Host->Tables().FlexNumber, exts);
        SortRowsByColumn(exts, 0);
        const std::string ext = exts.Row(0)[0];
        auto frame = test::ShowView<TFlexBtnsFrame>(*Host, CreateFrame(vtFlexButtons, *Host));
        TFlexBtnsFrame* f = frame.get();
        QAbstractItemModel* grid = f->FunctionsGrid()->model();
        int key = 0;
        for (int row = 0; row < grid->rowCount() && key == 0; ++row) {
            const QModelIndex type = grid->index(row, 1);
            if ((grid->flags(type) & Qt::ItemIsEditable) && type.data().toString() != "Conference") key = row + 1;
        }
        ASSERT_GT(key, 0) << "no key of extension " << ext << " can be changed";
        Before = grid->index(key - 1, 1).data().toString().toStdString();
        New = "Conference";
        ASSERT_TRUE(grid->setData(grid->index(key - 1, 1), "Conference", Qt::EditRole));
        Stored = [ext, key](TPbxTables& pbx) {
            TFlexBtn_VTRitem item(key, pbx.Registry);
            item.Load(ext, *pbx.Registry.FlexButtons);
            return item.GetFunctionName();
        };
        Send = [f] { f->ApplyBtnClick(); };
        Frame = std::move(frame);
    }

    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TBaseFrame> Frame;
    std::string Before, New;
    std::function<std::string(TPbxTables&)> Stored;
    std::function<void()> Send;
};

TEST_P(ViewsWriteFaults, TheMessageSaysWhatThePbxHolds) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TUserAnswers user;
    Send();
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
    const std::string said = user.Texts[0].toStdString();
    SCOPED_TRACE(said);
    // Never "did not take the data" or "holds what it held" for a write whose data went without a valid answer.
    EXPECT_EQ(said.find("did not take the data"), std::string::npos);

    // The view's own line agrees with the message: unknown is never "not sent".
    const std::string line = Frame->StatusLine().toStdString();
    const bool rowsView = std::string(GetParam().View) != "keys";
    if (Host->Comm().LoggedIn) Host->Disconnect();
    auto pbx = Host->ReadAgain();
    ASSERT_TRUE(pbx);
    const std::string now = Stored(*pbx);
    if (said.find(": stored: ") != std::string::npos) {
        EXPECT_EQ(now, New);
        EXPECT_NE(said.find("read back it holds the new "), std::string::npos);
        EXPECT_FALSE(Frame->DataChanged);
        if (rowsView) {
            EXPECT_NE(line.find(" sent to the PBX at "), std::string::npos) << line;
        }
    } else if (said.find(": not stored: ") != std::string::npos) {
        EXPECT_EQ(now, Before);
        EXPECT_TRUE(said.find("it holds the old ") != std::string::npos ||
                    said.find("before any of its data went; the PBX holds what it held") != std::string::npos);
        EXPECT_TRUE(Frame->DataChanged);
        if (rowsView) {
            EXPECT_NE(line.find(": not sent at "), std::string::npos) << line;
        }
    } else if (said.find(": what the PBX holds is unknown: ") != std::string::npos) {
        EXPECT_NE(said.find("connect again and look at the table before you rely on it"), std::string::npos);
        EXPECT_TRUE(Frame->DataChanged);
        if (rowsView) {
            EXPECT_NE(line.find(": outcome unknown at "), std::string::npos) << line;
            EXPECT_NE(line.find("connect again and look at the table before you rely on it"), std::string::npos) << line;
            EXPECT_EQ(line.find("not sent"), std::string::npos) << line;
        }
    } else {
        ADD_FAILURE() << "the message says nothing of what the PBX holds";
    }
}

std::vector<TFaultCase> Cases() {
    std::vector<TFaultCase> cases;
    for (const char* view : {"extensions", "speed_dials", "keys"})
        for (int model : {1, 5})
            for (const char* kind : {"silencewrite", "wrongack", "drop"}) cases.push_back({view, model, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryViewAndFault, ViewsWriteFaults, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) {
                             return std::string(info.param.View) + "_model" + std::to_string(info.param.Model) + "_" +
                                    info.param.Kind;
                         });

}  // namespace
}  // namespace pbx
