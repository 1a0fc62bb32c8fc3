#pragma once
// Where the desktop program keeps its settings: the ini file beside the
// program, named after it ("pbxprog.ini"), when that folder is writable;
// otherwise (an installed program) in the user's configuration folder. The
// password key file lives in the user's configuration folder in both cases.
#include <QString>
#include <memory>

namespace pbx {

class TPasswordStore;

QString DefaultSettingsFile();
QString UserConfigFolder();
QString DefaultPasswordKeyFile();

// The vaults of this platform, the preferred first: the Secret Service when
// the session offers one, else the per-user key file (Windows: DPAPI).
std::unique_ptr<TPasswordStore> MakePasswordStore(const QString& keyFile);

}  // namespace pbx
