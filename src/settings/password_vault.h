#pragma once
// The stored password is never kept in clear: a vault turns it into a protected
// value for the settings file and back. A protected value starts with the
// marker of the vault that wrote it ("{sodium}", "{secret}", "{dpapi}"); any
// other value is a plain password as older files hold it, read as it is and
// replaced by a protected one at the next save.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pbx {

class TPasswordVault {
public:
    virtual ~TPasswordVault() = default;
    // "{sodium}" …: the marker that starts the values this vault writes.
    virtual std::string Marker() const = 0;
    // What the user is told the password is protected with.
    virtual std::string Description() const = 0;
    // The value to store, marker included. Throws std::runtime_error saying
    // what failed when the service cannot protect it.
    virtual std::string Protect(const std::string& plain) = 0;
    // The password of a value this vault wrote; nothing (and why) when it
    // cannot be recovered (another user's key, a keyring entry removed).
    virtual std::optional<std::string> Reveal(const std::string& stored, std::string& why) = 0;
};

// A value that carries a vault marker ("{name}…"): never a plain password.
bool IsProtectedValue(const std::string& stored);

// The vaults a program can use, the preferred one first: it protects every
// new value; the others still read what they wrote earlier.
class TPasswordStore {
public:
    void Add(std::unique_ptr<TPasswordVault> vault) { Vaults.push_back(std::move(vault)); }
    bool Empty() const { return Vaults.empty(); }
    TPasswordVault* Preferred() const { return Vaults.empty() ? nullptr : Vaults.front().get(); }

    // The first vault that protects it does; throws std::runtime_error, saying
    // why each failed, when none does.
    std::string Protect(const std::string& plain) const;
    // A plain value is returned as it is; a protected one through the vault of
    // its marker.
    std::optional<std::string> Reveal(const std::string& stored, std::string& why) const;

private:
    std::vector<std::unique_ptr<TPasswordVault>> Vaults;
};

}  // namespace pbx
