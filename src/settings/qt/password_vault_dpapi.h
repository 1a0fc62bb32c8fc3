#pragma once
// Windows: the password protected with the user's data-protection key (DPAPI),
// stored as "{dpapi}" and the base64 of the protected blob.
#ifdef _WIN32
#include "settings/password_vault.h"

namespace pbx {

class TDpapiVault : public TPasswordVault {
public:
    std::string Marker() const override { return "{dpapi}"; }
    std::string Description() const override { return "the Windows data protection of this user"; }
    std::string Protect(const std::string& plain) override;
    std::optional<std::string> Reveal(const std::string& stored, std::string& why) override;
};

}  // namespace pbx
#endif
