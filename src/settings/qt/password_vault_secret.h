#pragma once
// The password kept by the desktop session's Secret Service (libsecret): the
// settings file holds only "{secret}" and a random token that names the
// keyring entry.
#include <memory>

#include "settings/password_vault.h"

namespace pbx {

class TSecretServiceVault : public TPasswordVault {
public:
    // A vault when the session bus has a running Secret Service; none
    // otherwise (no session, or only a service that would have to be started).
    static std::unique_ptr<TSecretServiceVault> IfAvailable();

    std::string Marker() const override { return "{secret}"; }
    std::string Description() const override { return "the desktop keyring (Secret Service)"; }
    std::string Protect(const std::string& plain) override;
    std::optional<std::string> Reveal(const std::string& stored, std::string& why) override;
};

}  // namespace pbx
