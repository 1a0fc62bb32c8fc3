// The main window as an installer meets it: its start state, connecting to
// the simulator over the LAN (success, no PBX, wrong password, a PBX that goes
// silent), disconnecting and closing with and without unsent edits, and the
// diagnostic dumps.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "settings/qt/connect_dlg.h"
#include "tables/pbx_data_SpeedDial.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"

namespace pbx {
namespace {

using test::TFormSetup;
using test::TSimProcess;

QPushButton* Toggle(TForm1& form, const char* name) { return form.findChild<QPushButton*>(name); }

void ExpectToggles(TForm1& form, bool enabled, const char* down) {
    for (const char* name : {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Toggle(form, name)->isEnabled(), enabled);
        EXPECT_EQ(Toggle(form, name)->isChecked(), down != nullptr && std::string(down) == name);
    }
}

std::string StateText(TForm1& form) { return form.findChild<QWidget*>("StatusPanel0")->accessibleName().toStdString(); }

// A loopback port nobody listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(MainWindow, StartsDisconnectedWithEverythingButConnectUnavailable) {
    TFormSetup setup;
    TForm1& form = setup.Form();
    // The caption names the product.
    EXPECT_EQ(form.windowTitle(), "pbxprog");
    EXPECT_FALSE(form.IsConnected());
    EXPECT_EQ(StateText(form), "disconnected");
    EXPECT_EQ(form.findChild<QAction*>("ConnectMI")->text(), "&Connect");
    EXPECT_TRUE(form.findChild<QAction*>("ConnectAction")->isEnabled());
    EXPECT_EQ(form.findChild<QAction*>("ConnectAction")->toolTip(), "Connect/disconnect");
    EXPECT_FALSE(form.findChild<QAction*>("SaveAsAction")->isEnabled());
    EXPECT_EQ(form.findChild<QAction*>("SaveAsAction")->text(), "Save &all");
    ExpectToggles(form, false, nullptr);
    EXPECT_EQ(form.CurrentView(), nullptr);
    EXPECT_TRUE(form.findChild<QLabel*>("StatusPanel1")->text().isEmpty());
}

TEST(MainWindow, CancellingTheDialogChangesAndSavesNothing) {
    TFormSetup setup({"ChannelId=0", "IPaddr=10.1.2.3", "IPport=4000", "PbxModelId=5"});
    const std::string before = test::FileBytes(setup.IniFile());
    test::WhenConnectDialog([](TConnectDlg& dlg) {
        // Changed in the dialog, then cancelled.
        dlg.findChild<QComboBox*>("PBXmodelCb")->setCurrentIndex(0);
    }, false);
    setup.Form().ConnectActionExecute();
    EXPECT_EQ(test::FileBytes(setup.IniFile()), before);
    EXPECT_EQ(setup.Form().Settings().PbxModelId, 5);
    EXPECT_EQ(setup.Form().Settings().IPaddr, "10.1.2.3");
    EXPECT_FALSE(setup.Form().IsConnected());
    EXPECT_FALSE(std::ifstream(setup.KeyFile()).good());
}

TEST(MainWindow, ConnectsOverLanReadsEverythingAndShowsTheExtensionsView) {
    TSimProcess sim({"--model", "5", "--verbose"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    TForm1& form = setup.Form();
    EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
    EXPECT_TRUE(form.IsConnected());
    EXPECT_EQ(StateText(form), "connected");
    EXPECT_EQ(form.findChild<QAction*>("ConnectMI")->text(), "&Disconnect");
    // Connected, the caption names the PBX and where it is; disconnected, the product alone.
    EXPECT_EQ(form.windowTitle().toStdString(), "pbxprog \u2014 KX-TDE600 at 127.0.0.1:" + std::to_string(sim.Port()));
    EXPECT_TRUE(form.findChild<QAction*>("SaveAsAction")->isEnabled());
    ExpectToggles(form, true, "ExtensionsTgl");
    ASSERT_NE(form.CurrentView(), nullptr);
    EXPECT_EQ(form.CurrentView()->objectName(), "MainExtFrame");
    EXPECT_EQ(form.findChild<QLabel*>("StatusPanel1")->text(), "Firmware: " + QString::fromStdString(form.Comm().FirmwareText));
    EXPECT_FALSE(form.Comm().FirmwareText.empty());
    // The settings were saved, the password protected.
    const std::string ini = test::FileBytes(setup.IniFile());
    EXPECT_NE(ini.find("Password={sodium}"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("8052"), std::string::npos) << ini;
    // Both dumps in "debug.txt", the password nowhere.
    const std::string debug = test::FileBytes(setup.DebugFile());
    EXPECT_NE(debug.find("PBX type:"), std::string::npos) << debug;
    EXPECT_NE(debug.find("Version:"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("8052"), std::string::npos);

    // Disconnecting with nothing unsent asks nothing.
    {
        test::TModalWatch watch;
        form.ConnectActionExecute();
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_FALSE(form.IsConnected());
    EXPECT_EQ(StateText(form), "disconnected");
    EXPECT_EQ(form.windowTitle(), "pbxprog");
    ExpectToggles(form, false, nullptr);
    EXPECT_EQ(form.CurrentView(), nullptr);
    EXPECT_TRUE(form.findChild<QLabel*>("StatusPanel1")->text().isEmpty());
    // The tables are empty again.
    EXPECT_FALSE(form.Tables().ExtParameters->IsValid());
    sim.Stop();
    EXPECT_NE(sim.Log().find("logout"), std::string::npos);
}

TEST(MainWindow, AFailedConnectionWaitsForCloseWithTheToggleOff) {
    TFormSetup setup(test::LanSettings(ClosedPort(), 5));
    QStringList lines;
    int after = 0;
    bool offeredWhileWaiting = true;
    test::WhenConnectDialog(nullptr);
    // While the window waits for Close, nothing that could free the link is offered.
    test::WhenReady([&] {
        TInfoProgress* p = setup.Form().Progress();
        if (p == nullptr || !p->CloseButtonVisible()) return false;
        offeredWhileWaiting = setup.Form().findChild<QAction*>("ConnectAction")->isEnabled() ||
                              Toggle(setup.Form(), "ExtensionsTgl")->isEnabled();
        return true;
    });
    test::WhenProgressFails(&lines, nullptr, &after);
    setup.Form().ConnectActionExecute();
    EXPECT_FALSE(offeredWhileWaiting);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Connect. Failed!");
    EXPECT_TRUE(lines[1].contains("refused the connection: check the port")) << lines[1].toStdString();
    EXPECT_EQ(after, 284);  // grown by 34 pixels for the Close button
    EXPECT_FALSE(setup.Form().IsConnected());
    ExpectToggles(setup.Form(), false, nullptr);
    EXPECT_TRUE(setup.Form().findChild<QAction*>("ConnectAction")->isEnabled());
}

TEST(MainWindow, AWrongPasswordReportsTheRefusal) {
    TSimProcess sim({"--model", "5", "--password", "1111"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    const QStringList lines = setup.Connect(true);
    // The model decides how the password is coded: the message says which one was used.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Connect. Failed! (the PBX refused the password)");
    EXPECT_TRUE(lines[1].startsWith("The PBX at 127.0.0.1:")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("refused the password; the model decides how the password is coded: is KX-TDE600 "
                                  "(the PBX model in the connection settings) the PBX's model?"))
        << lines[1].toStdString();
    EXPECT_FALSE(setup.Form().IsConnected());
}

// Disconnecting and closing with unsent edits ask first: keep them, drop
// them, or stay; staying keeps everything.
TEST(MainWindow, DisconnectAndCloseWithUnsentEditsAskFirst) {
    TSimProcess sim({"--model", "5", "--verbose"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    TForm1& form = setup.Form();
    setup.Connect();
    ASSERT_TRUE(form.IsConnected());
    TBaseFrame* view = form.CurrentView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::EditFirstName(view));

    QString text;
    test::WhenMessageBox(QMessageBox::Cancel, &text);  // "Stay connected"
    form.ConnectActionExecute();
    EXPECT_TRUE(text.startsWith("Unsent edits in Extensions: the PBX does not hold them.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Keep them: they are offered again at the next connection to this PBX."));
    EXPECT_TRUE(form.IsConnected());
    EXPECT_EQ(form.CurrentView(), view);
    EXPECT_TRUE(view->DataChanged);
    EXPECT_TRUE(form.Comm().LoggedIn);

    test::WhenMessageBox(QMessageBox::Cancel);
    EXPECT_FALSE(form.close());
    EXPECT_EQ(form.CurrentView(), view);
    EXPECT_TRUE(form.Comm().LoggedIn);

    // "Drop them" on closing: the view goes and the program logs out.
    test::WhenMessageBox(QMessageBox::Discard);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.CurrentView(), nullptr);
    EXPECT_FALSE(form.Comm().LoggedIn);
    sim.Stop();
    EXPECT_NE(sim.Log().find("logout"), std::string::npos) << sim.Log();
}

TEST(MainWindow, DisconnectWithUnsentEditsAndDropDropsThem) {
    TSimProcess sim({"--model", "5"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    setup.Connect();
    ASSERT_NE(setup.Form().CurrentView(), nullptr);
    ASSERT_TRUE(test::EditFirstName(setup.Form().CurrentView()));
    test::WhenMessageBox(QMessageBox::Discard);
    setup.Form().ConnectActionExecute();
    EXPECT_FALSE(setup.Form().IsConnected());
    EXPECT_EQ(setup.Form().CurrentView(), nullptr);
}

// Closing the program while connected, without edits, logs out and asks nothing.
TEST(MainWindow, ClosingWhileConnectedLogsOut) {
    TSimProcess sim({"--model", "5", "--verbose"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    setup.Connect();
    ASSERT_TRUE(setup.Form().IsConnected());
    {
        test::TModalWatch watch;
        EXPECT_TRUE(setup.Form().close());
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_FALSE(setup.Form().Comm().LoggedIn);
    sim.Stop();
    EXPECT_NE(sim.Log().find("logout"), std::string::npos) << sim.Log();
}

// A PBX that goes silent in the middle of the extension read: the line fails
// within the link's time-out, saying why, and the link counts as lost.
TEST(MainWindow, APbxGoingSilentMidReadFailsWithinTheTimeOut) {
    TSimProcess sim({"--model", "5", "--fault", "silence@block=250A0200"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    QElapsedTimer clock;
    clock.start();
    const QStringList lines = setup.Connect(true);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(lines, (QStringList{"Connect. Ok", "Flex numbering. Ok", "Extensions. Failed! (no reply within 8000 ms)"}));
    EXPECT_LT(elapsed, 8000 + 3000);  // the TCP link's time-out is 8 s
    TForm1& form = setup.Form();
    EXPECT_EQ(StateText(form), "disconnected (link lost: no reply within 8000 ms)");
    EXPECT_TRUE(form.findChild<QAction*>("ConnectAction")->isEnabled());
    EXPECT_EQ(form.findChild<QAction*>("ConnectAction")->text(), "Reconnect");
    EXPECT_TRUE(Toggle(form, "SpdDialTgl")->isEnabled());
}

// While the flow runs, the commands that could free the link are unavailable,
// and the event loop keeps running (measured: the longest pause between two
// ticks of a 5 ms timer during a read-all against a PBX answering after 20 ms).
TEST(MainWindow, CommandsWaitWhileTheEventLoopRunsDuringTheReadAll) {
    TSimProcess sim({"--model", "5", "--latency-ms", "20"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TFormSetup setup(test::LanSettings(sim.Port(), 5));
    TForm1& form = setup.Form();
    QElapsedTimer clock;
    qint64 last = -1, longest = 0;
    std::vector<qint64> gaps;
    int ticks = 0, busyTicks = 0, offeredDuringRead = 0, paints = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (form.Progress() == nullptr) return;
        const qint64 now = clock.elapsed();
        if (last >= 0) longest = std::max(longest, now - last);
        if (last >= 0) gaps.push_back(now - last);
        last = now;
        ++ticks;
        ++busyTicks;
        if (form.findChild<QAction*>("ConnectAction")->isEnabled() || form.findChild<QAction*>("SaveAsAction")->isEnabled())
            ++offeredDuringRead;
        // A click on Disconnect or the close box now is refused.
        form.ConnectActionExecute();
        EXPECT_FALSE(form.close());
    });
    struct TPaintCount : QObject {
        int* Count;
        explicit TPaintCount(int* c) : Count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*Count;
            return false;
        }
    } paintCount(&paints);
    test::WhenReady([&] {
        if (form.Progress() == nullptr) return false;
        form.Progress()->findChild<QAbstractScrollArea*>("ListView")->viewport()->installEventFilter(&paintCount);
        return true;
    });
    clock.start();
    timer.start(5);
    EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
    timer.stop();
    EXPECT_GT(busyTicks, 20);
    // A loaded machine may hold the whole process back now and then: nearly
    // every pause stays below 100 ms, and none reaches a whole wait step.
    std::vector<qint64> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const qint64 p995 = sorted.empty() ? 0 : sorted[sorted.size() * 995 / 1000];
    EXPECT_LT(p995, 100) << "99.5th percentile of the event loop's pauses: " << p995 << " ms";
    EXPECT_LT(longest, 200) << "longest pause of the event loop: " << longest << " ms";
    std::printf("event loop during read-all: %d ticks, longest pause %lld ms, 99.5th percentile %lld ms, "
                "%d repaints of the progress list\n",
                ticks, static_cast<long long>(longest), static_cast<long long>(p995), paints);
    EXPECT_EQ(offeredDuringRead, 0);
    EXPECT_GT(paints, 2);
    EXPECT_TRUE(form.IsConnected());
}

// Connecting to a second PBX whose extension read fails shows nothing of the first.
TEST(MainWindow, ASecondPbxShowsNothingOfTheFirst) {
    TSimProcess first({"--model", "5", "--seed", "1"});
    ASSERT_TRUE(first.Start()) << first.Error();
    TFormSetup setup(test::LanSettings(first.Port(), 5));
    TForm1& form = setup.Form();
    setup.Connect();
    ASSERT_TRUE(form.Tables().ExtParameters->IsValid());
    form.ConnectActionExecute();  // disconnect
    first.Stop();

    TSimProcess second({"--model", "5", "--seed", "2", "--fault", "refuse@block=250A0200"});
    ASSERT_TRUE(second.Start()) << second.Error();
    form.Settings().IPport = second.Port();
    const QStringList lines = setup.Connect(true);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Connect. Ok", "Flex numbering. Ok",
                                            "Extensions. Failed! (the PBX refused the read of block 250A0200)"}));
    // A PBX that refuses a table of the model may be of another model: the
    // user is asked, and the program holds nothing of it.
    EXPECT_TRUE(lines.back().contains("is the model right?")) << lines.back().toStdString();
    EXPECT_FALSE(form.IsConnected());
    EXPECT_EQ(StateText(form), "disconnected");
    EXPECT_FALSE(form.Tables().ExtParameters->IsValid());
    EXPECT_TRUE(form.Tables().ExtParameters->Blocks.empty() ||
                std::all_of(form.Tables().ExtParameters->Blocks.begin(), form.Tables().ExtParameters->Blocks.end(),
                            [](const ByteString& b) { return b.empty(); }));
    for (const TPbxBaseData* later : {static_cast<const TPbxBaseData*>(form.Tables().SpeedDials),
                                      static_cast<const TPbxBaseData*>(form.Tables().FlexButtons)})
        EXPECT_FALSE(later->IsValid());
}

}  // namespace
}  // namespace pbx
