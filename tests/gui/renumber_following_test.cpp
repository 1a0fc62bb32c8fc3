// Renumbering an extension that keys name by its record (SDN keys): such a
// key follows the extension by itself, so it is not offered, changed nor
// sent; the question, the view's line and the send's count say so, and the
// PBX served by pbxsim holds every key naming the new number afterwards.
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/read_tables.h"
#include "support/extension_number.h"
#include "support/sim_view_host.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "views/frame_MainExtList.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::ExtensionNumber;
using test::TUserAnswers;

constexpr int Model = 1;  // extensions 100..303; 4xx is free in the plan

class RenumberFollowing : public ::testing::Test {
protected:
    void SetUp() override {
        Host = std::make_unique<TSimViewHost>("gui_renumber", Model);
        ASSERT_TRUE(Host->Start()) << Host->Error;
    }
    void TearDown() override {
        View.reset();
        Host.reset();
    }
    std::string Number(int record) { return ExtensionNumber(Host->Tables(), record); }
    // Key b of ext: DSS to `number` (the plan form), or SDN to it (the record).
    void SetKey(const std::string& ext, int b, int code, const std::string& number) {
        TFBFbinData rec(b);
        rec.FuncCode = code;
        (code == 8 ? rec.Ext2 : rec.Ext1) = number;
        Host->Tables().FlexButtons->SetButton(ext, b, rec);
    }
    void ClearKeysNaming(const std::string& number) {
        for (const TKeyReference& k : KeysNamingNumber(Host->Tables(), number)) {
            TFBFbinData none(k.Button);
            Host->Tables().FlexButtons->SetButton(k.Extension, k.Button, none);
        }
    }
    QModelIndex Cell(int record, int col) {
        return View->Proxy()->mapFromSource(View->Model()->index(record, col));
    }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TMainExtFrame> View;
};

TEST_F(RenumberFollowing, AnSdnKeyFollowsByItselfAndEveryTextSaysSo) {
    const int record = 3, alone = 4;
    const std::string old = Number(record), oldAlone = Number(alone), a = Number(0), b = Number(1);
    ClearKeysNaming(old);
    ClearKeysNaming(oldAlone);
    SetKey(a, 3, 17, old);  // DSS: the plan form, must be pointed at the new number
    SetKey(b, 4, 17, old);
    SetKey(a, 5, 8, old);   // SDN: the record itself
    SetKey(b, 6, 8, oldAlone);
    ASSERT_EQ(KeysNamingNumber(Host->Tables(), old).size(), 3u);
    ASSERT_EQ(KeysFollowingRecord(Host->Tables(), record).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(View = test::ShowView<TMainExtFrame>(*Host, CreateFrame(vtExtensions, *Host)));
    TUserAnswers user;

    // Two DSS keys are offered; the SDN key is said to follow.
    ASSERT_TRUE(View->Grid()->model()->setData(Cell(record, TMainExtDSlist::colExtension), "450", Qt::EditRole));
    QTest::qWait(100);
    ASSERT_EQ(user.Texts.size(), 1);
    const std::string question = user.Texts[0].toStdString();
    EXPECT_EQ(question.rfind("2 keys point at " + old + ", the extension's old number:\n  key 3 of " + a +
                                 " (DSS)\n  key 4 of " + b + " (DSS)\n\n1 SDN key follows extension 450 by itself: it "
                                 "names the extension by its record, not by its number.\n\nChange them to 450 too?",
                             0),
              0u)
        << question;
    EXPECT_EQ(View->StatusLine().toStdString(),
              "2 keys now point at 450; they go to the PBX with the extensions. 1 SDN key follows extension 450 by "
              "itself.");
    EXPECT_EQ(View->UnsentCount(), 3);  // the record and the two DSS keys

    // A record only an SDN key names: nothing to ask, the line says it.
    ASSERT_TRUE(View->Grid()->model()->setData(Cell(alone, TMainExtDSlist::colExtension), "451", Qt::EditRole));
    QTest::qWait(100);
    EXPECT_EQ(user.Texts.size(), 1);
    EXPECT_EQ(View->StatusLine().toStdString(), "1 SDN key follows extension 451 by itself.");
    EXPECT_EQ(View->UnsentCount(), 4);

    View->SendCommand();
    EXPECT_TRUE(View->StatusLine().startsWith(
        "Extensions: 2 changed records and 2 keys (1 SDN key follows extension 450 by itself; 1 SDN key follows "
        "extension 451 by itself) sent to the PBX at "))
        << View->StatusLine().toStdString();
    EXPECT_EQ(View->UnsentCount(), 0);

    // The PBX holds the new numbers; all three keys name 450, the SDN keys by the record.
    Host->Disconnect();
    auto pbx = Host->ReadAgain();
    std::vector<std::string> keys;
    for (const TKeyReference& k : KeysNamingNumber(pbx->Registry, "450")) keys.push_back(KeyReferenceText(k));
    EXPECT_EQ(keys, (std::vector<std::string>{"key 3 of " + a + " (DSS)", "key 5 of " + a + " (SDN)",
                                              "key 4 of " + b + " (DSS)"}));
    EXPECT_EQ(KeysFollowingRecord(pbx->Registry, record).size(), 1u);
    ASSERT_EQ(KeysNamingNumber(pbx->Registry, "451").size(), 1u);
    EXPECT_EQ(KeyReferenceText(KeysNamingNumber(pbx->Registry, "451")[0]), "key 6 of " + b + " (SDN)");
}

}  // namespace
}  // namespace pbx
