#include "settings/qt/settings_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "settings/password_vault.h"
#include "settings/qt/password_vault_dpapi.h"
#include "settings/qt/password_vault_secret.h"
#include "settings/qt/password_vault_sodium.h"

namespace pbx {

QString UserConfigFolder() {
#ifdef _WIN32
    // %APPDATA%: the settings follow the user from PC to PC.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#endif
    if (folder.isEmpty()) folder = QDir::homePath() + "/.config/pbxprog";
    return folder;
}

QString DefaultSettingsFile() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString name = program.completeBaseName() + ".ini";
    const QFileInfo folder(program.absolutePath());
    if (folder.isWritable()) return QDir(program.absolutePath()).filePath(name);
    QDir().mkpath(UserConfigFolder());
    return QDir(UserConfigFolder()).filePath(name);
}

QString DefaultPasswordKeyFile() { return QDir(UserConfigFolder()).filePath("password.key"); }

std::unique_ptr<TPasswordStore> MakePasswordStore(const QString& keyFile) {
    auto store = std::make_unique<TPasswordStore>();
#ifdef _WIN32
    store->Add(std::make_unique<TDpapiVault>());
#else
    if (auto secret = TSecretServiceVault::IfAvailable()) store->Add(std::move(secret));
    store->Add(std::make_unique<TSodiumVault>(keyFile.toStdString()));
#endif
    return store;
}

}  // namespace pbx
