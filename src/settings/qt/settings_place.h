#pragma once
// Where the desktop program keeps its settings: the ini file beside the
// program, named after it ("pbxprog.ini"), when it runs from a folder of its
// own; an installed program (settings/program_folder.h says which) keeps it in
// the user's configuration folder. The password key file lives in the user's
// configuration folder in both cases.
#include <QString>
#include <memory>

namespace pbx {

class TPasswordStore;

// Whether this program runs installed (from /usr/bin, say) rather than from a folder of its own.
bool RunsInstalled();
QString DefaultSettingsFile();
// Where "debug.txt" goes when the command line names no file: the user's
// configuration folder for an installed program, else empty (the current folder).
QString DefaultDebugFolder();
QString UserConfigFolder();
QString DefaultPasswordKeyFile();

// The vaults of this platform, the preferred first: the Secret Service when
// the session offers one, else the per-user key file (Windows: DPAPI).
std::unique_ptr<TPasswordStore> MakePasswordStore(const QString& keyFile);

}  // namespace pbx
