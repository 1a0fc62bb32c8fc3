/*
 * Stores passwords in the desktop keyring and hands out a marked random token in their place.
 * IfAvailable decides whether this vault can be used at all; Protect then files the password under
 * a new token, and Reveal looks it up by that token. Both use the same schema, so changing its
 * name or attribute would cut off entries already stored.
 */
#include "settings/qt/password_vault_secret.h"

#include <cstdlib>
#include <stdexcept>

// glib's headers use "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#include <sodium.h>

namespace pbx {
namespace {

const SecretSchema* Schema() {
    // Static because a pointer to it is handed out. The entry with the null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "org.pbxprog.Password",
        SECRET_SCHEMA_NONE,
        {{"token", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards. A null
// error is allowed.
std::string ErrorText(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

// Returns nothing on each failure instead of throwing, so the caller can go on to another vault.
// The bus query gives up after 1000 ms, which bounds the delay at start.
std::unique_ptr<TSecretServiceVault> TSecretServiceVault::IfAvailable() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    // Only a service already running: starting one could block or prompt.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
        &error);
    // The session bus connection is shared; this gives up only the reference taken here.
    g_object_unref(bus);
    gboolean running = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &running);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // Stays false when the query failed, since no reply then set it.
    return running ? std::make_unique<TSecretServiceVault>() : nullptr;
}

std::string TSecretServiceVault::Protect(const std::string& plain) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    // 16 random bytes make 32 hex digits, plus one byte for the closing zero: 33.
    char token[2 * sizeof raw + 1];
    sodium_bin2hex(token, sizeof token, raw, sizeof raw);
    GError* error = nullptr;
    if (!secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "pbxprog: PBX programming password",
                                    plain.c_str(), nullptr, &error, "token", token, nullptr))
        throw std::runtime_error("the desktop keyring did not store the password: " + ErrorText(error));
    return Marker() + token;
}

std::optional<std::string> TSecretServiceVault::Reveal(const std::string& stored, std::string& why) {
    const std::string token = stored.substr(Marker().size());
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "token", token.c_str(), nullptr);
    // A null result has two meanings: with an error set the keyring failed, without one it has no
    // entry for this token.
    if (secret == nullptr) {
        why = error != nullptr ? "the desktop keyring: " + ErrorText(error) : "the desktop keyring holds no such entry";
        return std::nullopt;
    }
    // Copied first, because the keyring's buffer must be freed with its own function.
    std::string plain = secret;
    secret_password_free(secret);
    return plain;
}

}  // namespace pbx
