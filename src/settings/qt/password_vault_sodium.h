#pragma once
// The password encrypted with a per-user key (libsodium's secretbox): the key
// is 32 random bytes in a file only the user can read, made at first use.
// Stored as "{sodium}" and the base64 of nonce and cipher text.
#include "settings/password_vault.h"

namespace pbx {

class TSodiumVault : public TPasswordVault {
public:
    explicit TSodiumVault(std::string keyFile);
    std::string Marker() const override { return "{sodium}"; }
    std::string Description() const override;
    std::string Protect(const std::string& plain) override;
    std::optional<std::string> Reveal(const std::string& stored, std::string& why) override;

private:
    // The key, made when `create` and the file is missing; throws
    // std::runtime_error saying what is wrong with the file.
    std::string Key(bool create);
    std::string KeyFile;
};

}  // namespace pbx
