// The link watched while the window waits: the PBX closes the LAN connection
// (pbxsim ends), the serial line hangs up (pbxsim's pseudo-terminal goes),
// the USB PBX is unplugged (the stand-in's device file is removed). Within
// four polls of the watch (2 s) the status says "link lost" and the connect
// command is Reconnect; the PBX got no frame from the idle window: its count
// of the PC's frames is that of a connection lost at once after its read.
#include <QAction>
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/link_watch.h"
#include "link/KXTDA_USB.h"
#include "support/gui_driver.h"
#include "support/paths.h"
#include "support/sim_process.h"
#include "support/spawned_process.h"
#include "support/temp_folder.h"

namespace pbx {
namespace {

// The number after `label` in a simulator's report; -1 when it is not there.
long CountAfter(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + "([0-9]+)"))) return -1;
    return std::stol(m[1].str());
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Connected, the window waits through `idlePolls` polls of the watch, then
// the PBX goes (`lose`): the status must say the link is lost within four
// polls, and the connect command must offer Reconnect.
void IdleThenLose(TForm1& form, int idlePolls, const std::function<void()>& lose, const std::string& reason) {
    ASSERT_EQ(test::StateText(form), "connected");
    const TLinkWatch* watch = form.findChild<TLinkWatch*>("LinkWatch");
    ASSERT_NE(watch, nullptr);
    const int start = watch->Polls();
    ASSERT_TRUE(test::WaitUntil([&] { return watch->Polls() >= start + idlePolls; }));
    EXPECT_EQ(test::StateText(form), "connected");
    lose();
    const int lostAt = watch->Polls();
    const std::string lost = "disconnected (link lost: " + reason + ")";
    ASSERT_TRUE(test::WaitUntil([&] { return test::StateText(form) == lost || watch->Polls() > lostAt + 4; }));
    EXPECT_EQ(test::StateText(form), lost);
    EXPECT_LE(watch->Polls() - lostAt, 4) << "seen only after " << watch->Polls() - lostAt << " polls";
    EXPECT_FALSE(form.IsConnected());
    EXPECT_EQ(form.findChild<QAction*>("ConnectMI")->text(), "&Reconnect");
    EXPECT_TRUE(form.findChild<QAction*>("ConnectMI")->isEnabled());
}

// Each link: the PC's frames counted by the simulator when the PBX went
// after the window had waited that many polls of the watch.
long LanFrames(int idlePolls) {
    test::TSimProcess sim({"--model", "1"});
    if (!sim.Start()) ADD_FAILURE() << sim.Error();
    test::TFormSetup setup(test::LanSettings(sim.Port(), 1));
    EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
    IdleThenLose(setup.Form(), idlePolls, [&] { EXPECT_EQ(sim.Stop(), 0); }, "the PBX closed the connection");
    return CountAfter(sim.Log(), "pbxsim: PC frames ");
}

long SerialFrames(int idlePolls) {
    test::TempFolder dir;
    const std::string line = dir.File("ttyPBX");
    test::SpawnedProcess sim(test::ToolPath("pbxsim"), {"--serial-link", line, "--model", "1"});
    EXPECT_TRUE(sim.Started()) << sim.Error();
    EXPECT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
    test::TFormSetup setup({"ChannelId=1", "COMport=0", "SerialDevice=" + line, "Speed=3", "PbxModelId=1"});
    EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
    IdleThenLose(setup.Form(), idlePolls, [&] {
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(10000), 0);
    }, "the serial line was lost");
    return CountAfter(sim.Errors(), "PC frames ");
}

long UsbFrames(int idlePolls) {
    test::TempFolder dir;
    const std::string device = dir.File("usb-device"), log = dir.File("usb.log");
    std::ofstream(device) << "attached\n";
    TKXTDAUSBstub::SetLibraryName(test::BinaryDir() + "/tools/usbstandin/libkxtdausb.so");
    ::setenv("PBXSIM_USB_MODEL", "1", 1);
    ::setenv("PBXSIM_USB_DEVICE", device.c_str(), 1);
    ::setenv("PBXSIM_USB_LOG", log.c_str(), 1);
    {
        test::TFormSetup setup({"ChannelId=2", "PbxModelId=1"});
        EXPECT_EQ(setup.Connect(), test::ReadAllOkLines());
        IdleThenLose(setup.Form(), idlePolls, [&] { std::remove(device.c_str()); },
                     "the USB link to the PBX was lost");
    }
    ::unsetenv("PBXSIM_USB_MODEL");
    ::unsetenv("PBXSIM_USB_DEVICE");
    ::unsetenv("PBXSIM_USB_LOG");
    // The session's line is written when the lost link is closed.
    return CountAfter(FileText(log), "usb session: frames ");
}

struct LinkCase {
    const char* Name;
    long (*Frames)(int idlePolls);
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.Name; }

class IdleLinkWatch : public ::testing::TestWithParam<LinkCase> {};

TEST_P(IdleLinkWatch, ThePbxGoneIsSeenWithinTwoSecondsAndNothingWasSent) {
    const long atOnce = GetParam().Frames(0);
    ASSERT_GT(atOnce, 0);
    // Three seconds of waiting, six polls: not one frame more.
    EXPECT_EQ(GetParam().Frames(6), atOnce);
}

INSTANTIATE_TEST_SUITE_P(Links, IdleLinkWatch,
                         ::testing::Values(LinkCase{"Lan", LanFrames}, LinkCase{"Rs232", SerialFrames},
                                           LinkCase{"Usb", UsbFrames}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
