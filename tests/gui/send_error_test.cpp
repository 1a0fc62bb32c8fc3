// An error raised inside a send (injected into the link's sending of the
// first frame), in the main window against pbxsim: an error box names it, nothing reaches the event loop, the edits
// stay unsent, the program goes on (the link is not counted as lost), and the
// next send, without the error, stores the edits.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "link/Pipe_TcpIp.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

// The LAN link with an error injected into the next send of a frame.
class TLinkThatThrows : public TTCPIPpipe {
public:
    explicit TLinkThatThrows(bool* armed) : Armed(armed) { Timeout = 3000; }
    bool Send(const ByteString& data) override {
        if (*Armed) {
            *Armed = false;
            throw std::runtime_error("a frame that cannot be sent (injected)");
        }
        return TTCPIPpipe::Send(data);
    }

private:
    bool* Armed;
};

TEST(SendError, AnErrorInsideASendIsShownAndTheProgramGoesOn) {
    test::TempFolder dir;
    const std::string state = dir.File("pbx.state");
    test::TSimProcess sim({"--model", "5", "--state", state});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    test::TFormSetup setup(test::LanSettings(sim.Port(), 5));
    TForm1& form = setup.Form();
    bool armed = false;
    form.Comm().LinkSource = [&armed](TKXTDAcomm&, int) -> std::unique_ptr<TPipe> {
        return std::make_unique<TLinkThatThrows>(&armed);
    };
    setup.Connect();
    ASSERT_TRUE(form.IsConnected());

    form.findChild<QPushButton*>("SpdDialTgl")->click();
    auto* view = dynamic_cast<TRowsFrame*>(form.CurrentView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Model()->setData(view->Model()->index(5, 1), "Injected 5", Qt::EditRole));
    {
        test::TUserAnswers user;
        armed = true;  // the first frame of the send
        view->findChild<QPushButton*>("ApplyBtn")->click();
        QTest::qWait(50);
        ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
        EXPECT_TRUE(user.Texts[0].startsWith("Speed dials: the PBX did not take the data")) << user.Texts[0].toStdString();
        EXPECT_TRUE(user.Texts[0].contains("(injected)")) << user.Texts[0].toStdString();
        EXPECT_TRUE(user.Texts[0].contains("Your edits are kept"));
    }
    // The program goes on: connected, the edit unsent, more edits and the other views work.
    EXPECT_EQ(test::StateText(form), "connected");
    EXPECT_FALSE(form.OperationRunning());
    EXPECT_TRUE(view->HasUnsentEdits());
    ASSERT_TRUE(view->Model()->setData(view->Model()->index(6, 1), "Injected 6", Qt::EditRole));
    form.findChild<QPushButton*>("ExtensionsTgl")->click();
    EXPECT_EQ(form.CurrentView()->objectName(), "MainExtFrame");
    form.findChild<QPushButton*>("SpdDialTgl")->click();
    EXPECT_EQ(form.CurrentView(), view);

    // Without the error the next send stores both edits.
    {
        test::TUserAnswers user;
        view->findChild<QPushButton*>("ApplyBtn")->click();
        EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    }
    EXPECT_FALSE(view->HasUnsentEdits());
    form.ConnectActionExecute();
    ASSERT_FALSE(form.IsConnected());
    sim.Stop();
    TOfflineProgramme pbx(LoadProgrammeFile(state), state);
    std::string number, name;
    pbx.Registry().SpeedDials->GetSpeedDial(5, number, name);
    EXPECT_EQ(AnsiToUtf8(name), "Injected 5");
    pbx.Registry().SpeedDials->GetSpeedDial(6, number, name);
    EXPECT_EQ(AnsiToUtf8(name), "Injected 6");
}

}  // namespace
}  // namespace pbx
