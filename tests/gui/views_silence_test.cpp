// A PBX that goes silent while "Send to PBX" writes, in each of the three
// views, against pbxsim over loopback: it reads every table as asked, then
// does not answer the first write (silencewrite armed at the login). The send
// fails after one link time-out, the view names the table, keeps the edits and
// the changed flag, stays usable, asks on close, and a second send (the PBX
// answers again) stores both edits.
#include <QApplication>
#include <QTableView>

#include <functional>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/elapsed.h"
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/message_boxes.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "workbook/kxtda_consts.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TPbxTables;
using test::TUserAnswers;

// The receive time-out of the LAN link.
constexpr int64_t kLinkTimeoutMs = 8000;

// One view as the test drives it: two edits (n = 0, 1) of cells that belong
// to the table the send writes first, what the grid shows of them, and what
// a fresh read of the PBX holds there.
struct TViewDriver {
    std::unique_ptr<TBaseFrame> Frame;
    std::function<bool(int n, const QString& text)> Edit;
    std::function<QString(int n)> Shown;
    std::function<std::string(TPbxTables& pbx, int n)> Stored;
    std::function<void()> Send;
};

struct SilentCase {
    const char* View;
    int Model;
    const char* Table;  // as the failure message names it
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.View << " (model " << c.Model << ")"; }

class ViewsSilentPbx : public ::testing::TestWithParam<SilentCase> {
protected:
    void TearDown() override {
        View.Frame.reset();
        Host.reset();
    }

    void Open() {
        const SilentCase& c = GetParam();
        // Frame 1 is the login: the reads that follow are answered, the first
        // reply to a write frame is not.
        Host = std::make_unique<TSimViewHost>("gui_silence", c.Model,
                                              std::vector<std::string>{"--fault", "silencewrite@frame=1"});
        ASSERT_TRUE(Host->Start()) << Host->Error;
        const std::string view = c.View;
        if (view == "extensions") OpenRows<TMainExtFrame>(vtExtensions, 2, {2, 3}, [](TPbxTables& pbx, int row) {
                std::string name;
                pbx.Registry.ExtParameters->GetExtName(row, name);
                return name;
            });
        else if (view == "speed dials") OpenRows<TSpeedDialFrame>(vtSpeedDials, 1, {3, 4}, [](TPbxTables& pbx, int row) {
                std::string number, name;
                pbx.Registry.SpeedDials->GetSpeedDial(row, number, name);
                return name;
            });
        else OpenKeys();
    }

    // The extensions and speed-dial views: names typed into two rows.
    template <class TFrame>
    void OpenRows(TViewTag cls, int column, std::vector<int> rows, std::function<std::string(TPbxTables&, int)> stored) {
        auto frame = test::ShowView<TFrame>(*Host, CreateFrame(cls, *Host));
        TFrame* f = frame.get();
        auto index = [f, column, rows](int n) { return f->Proxy()->mapFromSource(f->Model()->index(rows[n], column)); };
        View.Edit = [f, index](int n, const QString& text) { return f->Proxy()->setData(index(n), text, Qt::EditRole); };
        View.Shown = [index](int n) { return index(n).data().toString(); };
        View.Stored = [stored, rows](TPbxTables& pbx, int n) { return stored(pbx, rows[n]); };
        View.Send = [f] { f->ApplyBtnClick(); };
        View.Frame = std::move(frame);
    }

    // The keys view: labels of keys 2 and 3 of the first extension (the
    // labels block is the only one that changes).
    void OpenKeys() {
        TDoubleStringList exts;
        FillExtensionList(*Host->Tables().ExtParameters, *Host->Tables().FlexNumber, exts);
        SortRowsByColumn(exts, 0);
        const std::string first = exts.Row(0)[0];
        auto frame = test::ShowView<TFlexBtnsFrame>(*Host, CreateFrame(vtFlexButtons, *Host));
        TFlexBtnsFrame* f = frame.get();
        auto index = [f](int n) { return f->FunctionsGrid()->model()->index(1 + n, 5); };
        View.Edit = [f, index](int n, const QString& text) {
            return f->FunctionsGrid()->model()->setData(index(n), text, Qt::EditRole);
        };
        View.Shown = [index](int n) { return index(n).data().toString(); };
        View.Stored = [first](TPbxTables& pbx, int n) {
            TFBFbinData rec;
            rec.BtnNumber = 2 + n;
            pbx.Registry.FlexButtons->GetButton(first, 2 + n, rec);
            return rec.BtnLabel;
        };
        View.Send = [f] { f->ApplyBtnClick(); };
        View.Frame = std::move(frame);
    }

    std::unique_ptr<TSimViewHost> Host;
    TViewDriver View;
};

TEST_P(ViewsSilentPbx, TheSendFailsAfterOneTimeOutAndTheViewKeepsEverything) {
    const SilentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(View.Edit(0, "Silent one"));
    ASSERT_TRUE(View.Frame->DataChanged);
    TUserAnswers user;

    const auto start = test::Clock::now();
    View.Send();
    const int64_t ms = test::MsSince(start);
    std::cout << "[ measured ] " << c.View << ": the send failed after " << ms << " ms (link time-out "
              << kLinkTimeoutMs << " ms)" << std::endl;
    // It waited for the acknowledgement once, and no longer than that.
    EXPECT_GE(ms, kLinkTimeoutMs - 500);
    EXPECT_LT(ms, 2 * kLinkTimeoutMs);

    // Reported, naming the table; the progress window was there to close.
    EXPECT_EQ(user.ProgressClosed, 1);
    ASSERT_EQ(user.Texts.size(), 1);
    const std::string said = user.Texts[0].toStdString();
    // The write request met the silence before any data went: the PBX holds what it held.
    EXPECT_EQ(said.rfind(std::string(c.Table) + ": not stored: the PBX did not acknowledge the write", 0), 0u) << said;
    EXPECT_NE(said.find("the PBX holds what it held"), std::string::npos) << said;
    EXPECT_NE(said.find("Your edits are kept"), std::string::npos) << said;
    // Why, in the link's words.
    EXPECT_NE(said.find("(no reply within 8000 ms)"), std::string::npos) << said;

    // The edit and the flag stay; the view takes another edit.
    EXPECT_TRUE(View.Frame->DataChanged);
    EXPECT_EQ(View.Shown(0), "Silent one");
    ASSERT_TRUE(View.Edit(1, "Silent two"));
    EXPECT_EQ(View.Shown(1), "Silent two");
    EXPECT_EQ(View.Shown(0), "Silent one");
    EXPECT_TRUE(View.Frame->DataChanged);

    // Closing asks; No keeps the view.
    user.SetYes(false);
    View.Frame->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(Host->CloseRequests, 0);
    EXPECT_EQ(user.Texts.back(), MessageText(kxtda_consts::datachagedmsg));

    // The PBX answers again: the next send stores both edits.
    const qsizetype said_before = user.Texts.size();
    View.Send();
    EXPECT_EQ(user.Texts.size(), said_before) << user.Texts.join("|").toStdString();
    EXPECT_FALSE(View.Frame->DataChanged);
    Host->Disconnect();
    auto pbx = Host->ReadAgain();
    EXPECT_EQ(View.Stored(*pbx, 0), "Silent one");
    EXPECT_EQ(View.Stored(*pbx, 1), "Silent two");
}

INSTANTIATE_TEST_SUITE_P(EveryView, ViewsSilentPbx,
                         ::testing::Values(SilentCase{"extensions", 4, "Extensions"},
                                           SilentCase{"speed dials", 5, "Speed dials"},
                                           SilentCase{"keys", 4, "Flex buttons"}),
                         [](const ::testing::TestParamInfo<SilentCase>& info) {
                             std::string name = info.param.View;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace pbx
