// pbxprog: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/qt/focus_style.h"
#include "app/qt/main_form.h"
#include "link/circular_pointer.h"

namespace {

bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

int PrintHelp(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pbxprog");
    std::printf(
        "Usage: pbxprog [FILE]\n\n"
        "The desktop programming tool for KX-TDA, KX-TDE and KX-NCP telephone exchanges.\n"
        "Connect (the tool bar's first button) asks for the link (LAN, RS232, USB), the PBX model\n"
        "and the password, then reads every programming table.\n\n"
        "FILE: only its folder is used, as the place of the diagnostic file \"debug.txt\"\n"
        "(without it: the current folder).\n\n"
        "%s\n",
        pbx::TForm1::SettingsHelp().toLocal8Bit().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (WantsHelp(argc, argv)) return PrintHelp(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("pbxprog");
    QApplication::setApplicationDisplayName("pbxprog");
    pbx::SetCommandLine(argc, argv);
    pbx::UseFocusStyle();
    pbx::TForm1 form;
    form.show();
    return QApplication::exec();
}
