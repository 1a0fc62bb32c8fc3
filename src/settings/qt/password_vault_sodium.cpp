/*
 * Encrypts passwords with a key kept in a file. Protect fetches the key, creating the file if
 * needed, and packs nonce, authentication tag and cipher text into one base64 string; Reveal takes
 * that string apart again and uses the existing key only. Key throws when the file is unusable:
 * Protect passes this on, Reveal turns it into a reason for its caller.
 */
#include "settings/qt/password_vault_sodium.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pbx {
namespace {

std::runtime_error KeyError(const std::string& file, const std::string& what) {
    return std::runtime_error("the password key file \"" + file + "\" " + what);
}

// Creates the missing parent folders, outermost first, by calling itself on the parent before
// making its own. The result of mkdir is not looked at, as existing folders fail too; a folder
// that is really missing shows when the key file is opened.
void MakeFolder(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string dir = file.substr(0, slash);
    MakeFolder(dir);
    ::mkdir(dir.c_str(), 0700);
}

}  // namespace

TSodiumVault::TSodiumVault(std::string keyFile) : KeyFile(std::move(keyFile)) {
    // Must succeed before other libsodium calls. A repeated call returns 1, which is no failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string TSodiumVault::Description() const { return "the key in " + KeyFile; }

std::string TSodiumVault::Key(bool create) {
    // O_NOFOLLOW refuses a symbolic link in place of the key file.
    int fd = ::open(KeyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file leads to a new key. Other errors go on to the exception below, so an
    // existing key that cannot be opened is not replaced, which would make stored passwords
    // unreadable.
    if (fd < 0 && errno == ENOENT && create) {
        MakeFolder(KeyFile);
        unsigned char key[crypto_secretbox_KEYBYTES];
        crypto_secretbox_keygen(key);
        // The key is written under a temporary name and renamed when complete, so a half-written
        // key does not appear under the real name.
        const std::string tmp = KeyFile + ".tmp";
        const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) throw KeyError(KeyFile, std::string("cannot be created: ") + std::strerror(errno));
        const bool ok = ::write(out, key, sizeof key) == static_cast<ssize_t>(sizeof key);
        sodium_memzero(key, sizeof key);
        if (::close(out) != 0 || !ok || ::rename(tmp.c_str(), KeyFile.c_str()) != 0) {
            ::unlink(tmp.c_str());
            throw KeyError(KeyFile, std::string("cannot be written: ") + std::strerror(errno));
        }
        // Reopened for reading so that a new file passes the same checks as an old one.
        fd = ::open(KeyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) throw KeyError(KeyFile, std::string("cannot be read: ") + std::strerror(errno));
    struct stat st {};
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    const bool read = ::fstat(fd, &st) == 0 && ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!read) throw KeyError(KeyFile, "is damaged (not a key of 32 bytes)");
    // The mask 077 covers the rights of group and others: mode 0600 leaves 0 and passes, 0640
    // leaves 040 and is refused.
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw KeyError(KeyFile, "may be read by other users; make it readable by its owner only (chmod 600)");
    return key;
}

std::string TSodiumVault::Protect(const std::string& plain) {
    const std::string key = Key(true);
    // Layout: nonce of 24 bytes, tag of 16, then cipher text as long as the password. Eight
    // characters make 48 bytes, or 64 in base64.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // Each call needs a fresh nonce, since one must not be used twice with the same key. It is not
    // secret and travels with the text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char*>(key.data()));
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(box.data()), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing zero, which must not stay in the string.
    text.resize(std::strlen(text.c_str()));
    return Marker() + text;
}

std::optional<std::string> TSodiumVault::Reveal(const std::string& stored, std::string& why) {
    const std::string text = stored.substr(Marker().size());
    // Decoded data is shorter than its base64 text, so this size is enough.
    std::string box(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        why = "the protected value is damaged";
        return std::nullopt;
    }
    std::string key;
    try {
        // A key made now could not open old text, so none is created here.
        key = Key(false);
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    // Cannot wrap below zero, because shorter input was turned away above.
    std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.data())) != 0) {
        why = "it was protected with another key than " + KeyFile;
        return std::nullopt;
    }
    return plain;
}

}  // namespace pbx
