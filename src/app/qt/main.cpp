// pbxprog: the desktop program.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "app/program_version.h"
#include "app/qt/focus_style.h"
#include "app/qt/guarded_application.h"
#include "app/qt/main_form.h"
#include "app/qt/program_icon.h"
#include "link/circular_pointer.h"
#include "settings/qt/settings_place.h"

namespace {

// Looks at every argument after the program name, so an option also counts behind a file name. A
// null shortOption means there is no short form.
bool HasOption(int argc, char** argv, const char* option, const char* shortOption = nullptr) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0 || (shortOption && std::strcmp(argv[i], shortOption) == 0)) return true;
    return false;
}

int PrintHelp(int argc, char** argv) {
    // A core application opens no window, so help also prints without a display. It is gone when
    // this function returns, and main then ends without making the GUI application, as Qt allows
    // one application object at a time.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pbxprog");
    // The two %s are filled in order: the debug folder, then the settings text. The temporary byte
    // array behind constData lives until printf has returned.
    std::printf(
        "Usage: pbxprog [FILE]\n"
        "       pbxprog --help | --version\n\n"
        "The desktop programming tool for KX-TDA, KX-TDE and KX-NCP telephone exchanges.\n"
        "Connect (the tool bar's first button) asks for the link (LAN, RS232, USB), the PBX model\n"
        "and the password, then reads every programming table.\n\n"
        "FILE: a programme file (pbxctl backup writes one), opened without a PBX: its tables are\n"
        "shown and edited offline and saved with File > Save programme. A folder is not opened.\n"
        "The folder of FILE also receives the diagnostic file \"debug.txt\" (without it: %s).\n\n"
        "%s\n\n"
        "Environment: XDG_CONFIG_HOME (the user's configuration folder, default ~/.config),\n"
        "DBUS_SESSION_BUS_ADDRESS (the session's keyring) and Qt's own, such as QT_QPA_PLATFORM.\n"
        "Exit status: 0 when the main window was closed.\n",
        pbx::RunsInstalled() ? "the user's configuration folder" : "the current folder",
        pbx::TForm1::SettingsHelp().toLocal8Bit().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any Qt object exists, and ahead of help when both options are given.
    if (HasOption(argc, argv, "--version")) {
        std::printf("%s\n", pbx::VersionLine("pbxprog").c_str());
        return 0;
    }
    if (HasOption(argc, argv, "--help", "-h")) return PrintHelp(argc, argv);
    // Declared before the form so that it is destroyed after it: widgets must not outlive the
    // application.
    pbx::TGuardedApplication app(argc, argv);
    QApplication::setApplicationName("pbxprog");
    QApplication::setApplicationDisplayName("pbxprog");
    QApplication::setApplicationVersion(QString::fromStdString(pbx::ProgramVersionText()));
    // The menu entry's name, so that the desktop pairs the window with it (and its icon).
    QGuiApplication::setDesktopFileName("pbxprog");
    QApplication::setWindowIcon(pbx::ProgramIcon());
    pbx::SetCommandLine(argc, argv);
    pbx::SetDefaultDebugFolder(pbx::DefaultDebugFolder().toStdString());
    pbx::UseFocusStyle();
    // ProgrammeFile stays empty for no argument, an option or a folder, and the form then opens no
    // programme. A path that does not exist is still passed on, because isDir is false for it.
    pbx::TStartOptions options;
    // The first argument names a programme to open (a file manager hands it
    // over so); a folder only gives the place of "debug.txt", as it always did.
    if (argc > 1 && argv[1][0] != '-' && !QFileInfo(QString::fromLocal8Bit(argv[1])).isDir())
        options.ProgrammeFile = QString::fromLocal8Bit(argv[1]);
    // The constructor only queues the opening of the programme on a zero timer, so the file is
    // loaded once the event loop runs.
    pbx::TForm1 form(options);
    form.show();
    return QApplication::exec();
}
