/*
 * Picks the vault for a password: by order when protecting, by marker when revealing, with
 * IsProtectedValue deciding first whether a stored value carries a marker at all.
 */
#include "settings/password_vault.h"

#include <stdexcept>

namespace pbx {

bool IsProtectedValue(const std::string& stored) {
    if (stored.size() < 3 || stored[0] != '{') return false;
    const auto close = stored.find('}');
    // The marker needs at least one letter between its braces, so "{}x" counts as plain.
    if (close == std::string::npos || close < 2) return false;
    for (std::size_t i = 1; i < close; ++i)
        if (stored[i] < 'a' || stored[i] > 'z') return false;
    return true;
}

std::string TPasswordStore::Protect(const std::string& plain) const {
    if (Vaults.empty()) throw std::runtime_error("no password protection is available; the password was not saved");
    // A keyring that refuses (locked, gone) leaves the next vault to do it.
    std::string errors;
    for (const auto& vault : Vaults) {
        try {
            return vault->Protect(plain);
        } catch (const std::exception& e) {
            errors += (errors.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    throw std::runtime_error(errors);
}

std::optional<std::string> TPasswordStore::Reveal(const std::string& stored, std::string& why) const {
    if (!IsProtectedValue(stored)) return stored;
    // Both braces belong to the marker: "{sodium}abc" gives "{sodium}". The vault with that marker
    // has the last word; no other is tried if it fails.
    const std::string marker = stored.substr(0, stored.find('}') + 1);
    for (const auto& vault : Vaults)
        if (vault->Marker() == marker) return vault->Reveal(stored, why);
    why = "it was protected with " + marker + ", which this program cannot read here";
    return std::nullopt;
}

}  // namespace pbx
