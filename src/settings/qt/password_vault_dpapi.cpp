/*
 * Turns a password into marked base64 text and back through the Windows data protection calls.
 * Protect throws when Windows refuses, while Reveal returns nothing and puts the reason in why.
 */
#include "settings/qt/password_vault_dpapi.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>

#include <QByteArray>
#include <stdexcept>

namespace pbx {

std::string TDpapiVault::Protect(const std::string& plain) {
    // The structure wants a non-const pointer, though the input is only read.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // With the UI forbidden the call fails instead of opening a prompt.
    if (!CryptProtectData(&in, L"pbxprog", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw std::runtime_error("Windows data protection did not protect the password (error " +
                                 std::to_string(GetLastError()) + ")");
    // Copies the blob, because Windows allocated it and it must go back through LocalFree.
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData));
    LocalFree(out.pbData);
    return Marker() + blob.toBase64().toStdString();
}

std::optional<std::string> TDpapiVault::Reveal(const std::string& stored, std::string& why) {
    // The caller must pass text that begins with the marker; it is cut off by length, unchecked.
    QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(Marker().size())));
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        why = "Windows data protection could not read it (another user or machine)";
        return std::nullopt;
    }
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // Wipes the plain password before its memory is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

}  // namespace pbx
#endif
