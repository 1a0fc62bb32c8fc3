// pbxctl --usb with the stand-in driver library: success, no PBX attached
// (error 30) and a missing library (error 10) as the user sees them.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/paths.h"
#include "support/run_program.h"

namespace pbx {
namespace {

std::string Pbxctl() { return test::ProgramPath("pbxctl"); }

std::string StandIn() { return test::BinaryDir() + "/tools/usbstandin/libkxtdausb.so"; }

struct UsbCase {
    const char* Name;
    std::vector<std::string> Env;
    bool MissingLibrary;
    int Status;
    const char* Says;
};

TEST(UsbPbxctl, InfoReportsTheOutcomeOfTheUsbLink) {
    const UsbCase cases[] = {
        {"attached PBX", {}, false, 0, "Firmware: SIM 1.0000"},
        {"model 5 PBX", {"PBXSIM_USB_MODEL=5"}, false, 0, "Firmware: SIM 1.0000"},
        // The link did not open: 4.
        {"no PBX attached", {"PBXSIM_USB_ATTACHED=0"}, false, 4, "(error 30)"},
        {"library missing", {}, true, 4, "(error 10)"},
        {"wrong password", {"PBXSIM_USB_PASSWORD=1111"}, false, 5, "refused the password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> env = c.Env;
        env.push_back("PBX_PASSWORD=8052");
        const std::string library = c.MissingLibrary ? test::BinaryDir() + "/no/such/libkxtdausb.so" : StandIn();
        const std::string model = c.Env.empty() || c.Env[0] != "PBXSIM_USB_MODEL=5" ? "1" : "5";
        const test::ProgramResult r =
            test::RunProgram(Pbxctl(), {"--usb", "--usb-library", library, "--model", model, "info"}, 60000, env);
        EXPECT_EQ(r.ExitCode, c.Status) << r.All();
        EXPECT_NE(r.All().find(c.Says), std::string::npos) << r.All();
    }
}

// read-all over USB prints the seven Ok lines; the stand-in's engine saw no
// protocol error, so every frame and segment was acknowledged in turn.
TEST(UsbPbxctl, ReadAllReadsTheSevenTables) {
    char dir[] = "/tmp/usb_pbxctl_test_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/usb.log";
    for (int model : {1, 5}) {
        SCOPED_TRACE(model);
        ::unlink(log.c_str());
        const test::ProgramResult r = test::RunProgram(
            Pbxctl(), {"--usb", "--usb-library", StandIn(), "--model", std::to_string(model), "read-all"}, 60000,
            {"PBX_PASSWORD=8052", "PBXSIM_USB_MODEL=" + std::to_string(model), "PBXSIM_USB_LOG=" + log});
        const std::string output = r.All();
        EXPECT_EQ(r.ExitCode, 0) << output;
        int ok = 0;
        for (std::size_t at = output.find(". Ok\n"); at != std::string::npos; at = output.find(". Ok\n", at + 1)) ++ok;
        EXPECT_EQ(ok, 7) << output;
        const std::string text = test::FileBytes(log);
        EXPECT_NE(text.find("protocol errors 0"), std::string::npos) << text;
    }
    ::unlink(log.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace pbx
