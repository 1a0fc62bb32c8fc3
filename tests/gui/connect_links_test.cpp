// Connecting through each tab of the dialog: LAN to pbxsim, RS232 to pbxsim's
// serial line (a pseudo-terminal), USB through the stand-in driver library;
// each time the read-all shows its seven lines.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "link/KXTDA_USB.h"
#include "settings/qt/connect_dlg.h"
#include "support/gui_driver.h"
#include "support/paths.h"
#include "support/sim_process.h"
#include "support/spawned_process.h"
#include "views/qt/frame_base.h"

namespace pbx {
namespace {

using test::TFormSetup;

// Chooses the tab in the dialog, as the user does, then connects.
QStringList ConnectOnTab(TFormSetup& setup, int tab) {
    test::WhenConnectDialog([tab](TConnectDlg& dlg) { dlg.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(tab); });
    setup.Form().ConnectActionExecute();
    return setup.Form().LastProgressLines();
}

void ExpectConnectedAndDisconnect(TForm1& form) {
    EXPECT_TRUE(form.IsConnected());
    ASSERT_NE(form.CurrentView(), nullptr);
    EXPECT_EQ(form.CurrentView()->objectName(), "MainExtFrame");
    form.ConnectActionExecute();
    EXPECT_FALSE(form.IsConnected());
}

TEST(ConnectLinks, Lan) {
    test::TSimProcess sim({"--model", "1"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Saved on another tab: the tab chosen in the dialog is the link used.
    TFormSetup setup({"ChannelId=2", "IPaddr=127.0.0.1", "IPport=" + std::to_string(sim.Port()), "PbxModelId=1"});
    EXPECT_EQ(ConnectOnTab(setup, 0), test::ReadAllOkLines());
    ExpectConnectedAndDisconnect(setup.Form());
    EXPECT_EQ(setup.Form().Settings().ChannelId, 0);
}

TEST(ConnectLinks, Rs232ThroughAPseudoTerminal) {
    test::TempFolder dir;
    const std::string line = dir.File("ttyPBX");
    test::SpawnedProcess sim(test::ToolPath("pbxsim"), {"--serial-link", line, "--model", "5"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ASSERT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
    // The device stored under its own key; the dialog offers it after COM1..COM8.
    TFormSetup setup({"ChannelId=0", "COMport=0", "SerialDevice=" + line, "Speed=3", "PbxModelId=5"});
    QStringList offered;
    test::WhenConnectDialog([&](TConnectDlg& dlg) {
        dlg.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
        auto* grid = dlg.findChild<QTreeWidget*>("VTRrs232");
        auto* ports = qobject_cast<QComboBox*>(test::EditCell(grid, 0));
        ASSERT_NE(ports, nullptr);
        for (int i = 0; i < ports->count(); ++i) offered << ports->itemText(i);
        ports->hidePopup();
        QTest::keyClick(ports, Qt::Key_Escape);
    });
    setup.Form().ConnectActionExecute();
    EXPECT_EQ(setup.Form().LastProgressLines(), test::ReadAllOkLines());
    ASSERT_GE(offered.size(), 9);
    EXPECT_EQ(offered.mid(0, 8), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    EXPECT_EQ(offered.last().toStdString(), line);
    ExpectConnectedAndDisconnect(setup.Form());
    sim.Signal(SIGTERM);
    sim.Wait(10000);
}

// A serial port that is not there: the line fails and names the device.
TEST(ConnectLinks, Rs232ToAMissingDeviceSaysWhich) {
    TFormSetup setup({"ChannelId=1", "COMport=0", "SerialDevice=/dev/pbxprog-no-such-port", "PbxModelId=1"});
    const QStringList lines = setup.Connect(true);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Connect. Failed!");
    EXPECT_EQ(lines[1], "The serial port /dev/pbxprog-no-such-port: No such file or directory.");
    EXPECT_FALSE(setup.Form().IsConnected());
}

TEST(ConnectLinks, UsbThroughTheStandInLibrary) {
    TKXTDAUSBstub::SetLibraryName(test::BinaryDir() + "/tools/usbstandin/libkxtdausb.so");
    ::setenv("PBXSIM_USB_MODEL", "5", 1);
    TFormSetup setup({"ChannelId=0", "PbxModelId=5"});
    EXPECT_EQ(ConnectOnTab(setup, 2), test::ReadAllOkLines());
    ExpectConnectedAndDisconnect(setup.Form());

    // No PBX attached: the line fails and says so.
    ::setenv("PBXSIM_USB_ATTACHED", "0", 1);
    QStringList lines;
    test::WhenConnectDialog(nullptr);
    test::WhenProgressFails(&lines);
    setup.Form().ConnectActionExecute();
    ::unsetenv("PBXSIM_USB_ATTACHED");
    ::unsetenv("PBXSIM_USB_MODEL");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Connect. Failed!");
    EXPECT_TRUE(lines[1].startsWith("No PBX attached to USB (")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("or the driver would not open it (error 30).")) << lines[1].toStdString();
}

}  // namespace
}  // namespace pbx
