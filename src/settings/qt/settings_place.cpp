/*
 * Decides where settings, debug output and the password key go, and which vaults protect the
 * password. RunsInstalled is the switch between the program's own folder and the user's
 * configuration folder; it is worked out anew on each call.
 */
#include "settings/qt/settings_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "settings/password_vault.h"
#include "settings/program_folder.h"
#include "settings/qt/password_vault_dpapi.h"
#include "settings/qt/password_vault_secret.h"
#include "settings/qt/password_vault_sodium.h"

#ifndef PBX_INSTALL_BINDIR
// Used when the build names no folder; an empty one is allowed by IsInstalledProgramFolder.
#define PBX_INSTALL_BINDIR ""
#endif

namespace pbx {

QString UserConfigFolder() {
#ifdef _WIN32
    // %APPDATA%: the settings follow the user from PC to PC.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#endif
    // Covers the case that Qt finds no location.
    if (folder.isEmpty()) folder = QDir::homePath() + "/.config/pbxprog";
    return folder;
}

bool RunsInstalled() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return IsInstalledProgramFolder(program.absolutePath().toStdString(), QFileInfo(program.absolutePath()).isWritable(),
                                    PBX_INSTALL_BINDIR);
}

QString DefaultSettingsFile() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Only the last suffix is dropped: "pbxprog.exe" gives "pbxprog.ini", and a renamed program
    // gets an ini file of its own.
    const QString name = program.completeBaseName() + ".ini";
    if (!RunsInstalled()) return QDir(program.absolutePath()).filePath(name);
    // The configuration folder may not exist on a first start, so it is made before its path is
    // handed out.
    QDir().mkpath(UserConfigFolder());
    return QDir(UserConfigFolder()).filePath(name);
}

QString DefaultDebugFolder() { return RunsInstalled() ? UserConfigFolder() : QString(); }

QString DefaultPasswordKeyFile() { return QDir(UserConfigFolder()).filePath("password.key"); }

std::unique_ptr<TPasswordStore> MakePasswordStore(const QString& keyFile) {
    auto store = std::make_unique<TPasswordStore>();
#ifdef _WIN32
    store->Add(std::make_unique<TDpapiVault>());
#else
    // The order of the Add calls is the order of preference, so the keyring has to come before the
    // key file.
    if (auto secret = TSecretServiceVault::IfAvailable()) store->Add(std::move(secret));
    store->Add(std::make_unique<TSodiumVault>(keyFile.toStdString()));
#endif
    return store;
}

}  // namespace pbx
