// libsecret's GLib headers use "signals" as a name; keep Qt's macro out.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "LirabelPlatform/keychain/LibsecretStore.h"

#include "LirabelLocalization/L10n.h"

#include <memory>

namespace {

// The schema is static, so the pointer stays valid for the whole run. The entry with the null name
// ends the attribute list.
const SecretSchema *schema()
{
    // Items match on their two attributes alone, whatever wrote them.
    static const SecretSchema genericPassword
        = { "mxr.dejhrpu.aidhunx.GenericPassword", SECRET_SCHEMA_DONT_MATCH_NAME,
              { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                  { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
              0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &genericPassword;
}

struct ErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorDeleter>;

// Reduces a GLib error to a KeychainStatus. The domain is tested before the code because code
// numbers have meaning only within their domain. A locked keyring gives -25308, for instance,
// while an error from a domain not handled here gives internalError, -26276.
qint32 statusFor(const GError *error)
{
    if (!error)
        return KeychainStatus::success;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return KeychainStatus::locked;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return KeychainStatus::itemNotFound;
        default:
            return KeychainStatus::refused;
        }
    }
    // Bus and I/O errors count as an unavailable service, except a cancelled operation, which
    // counts as a refusal.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED
            ? KeychainStatus::refused
            : KeychainStatus::serviceUnavailable;
    return KeychainStatus::internalError;
}

} // namespace

std::optional<QByteArray> LibsecretStore::lookup(const QString &service, const QString &account)
{
    GError *rawError = nullptr;
    // The attributes are name and value pairs ended by a null pointer. The toUtf8() temporaries
    // live until the end of the full statement, which is long enough because the call is
    // synchronous.
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &rawError, "service",
        service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    ErrorPointer error(rawError);
    // A null value without an error means that no item matched. Both cases give nothing, so the
    // caller cannot tell a failure from a missing item.
    if (error || !value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // Copies the bytes with their length before the unref below can free the buffer they point
    // into.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

qint32 LibsecretStore::add(const QString &service, const QString &account, const QByteArray &value)
{
    SecretValue *secret = secret_value_new(value.constData(), value.size(), "text/plain");
    // The label is the item's readable title in the keyring; lookups match on the attributes, not
    // on it.
    const QByteArray label = (service + QLatin1Char(' ') + account).toUtf8();
    GError *rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
        label.constData(), secret, nullptr, &rawError, "service", service.toUtf8().constData(), "account",
        account.toUtf8().constData(), nullptr);
    // Released before the error is examined, so that both the failing and the successful path drop
    // the reference.
    secret_value_unref(secret);
    ErrorPointer error(rawError);
    if (error)
        return statusFor(error.get());
    return stored ? KeychainStatus::success : KeychainStatus::internalError;
}

qint32 LibsecretStore::remove(const QString &service, const QString &account)
{
    GError *rawError = nullptr;
    // Returns false without an error when nothing matched, which becomes itemNotFound below.
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &rawError, "service",
        service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    ErrorPointer error(rawError);
    if (error)
        return statusFor(error.get());
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

std::optional<QString> LibsecretStore::describe(qint32 status) const
{
    switch (status) {
    case KeychainStatus::success:
        return L10n::string(QStringLiteral("Aucune erreur."));
    case KeychainStatus::itemNotFound:
        return L10n::string(QStringLiteral("L'élément est introuvable dans le trousseau."));
    case KeychainStatus::serviceUnavailable:
        return L10n::string(QStringLiteral("Aucun trousseau n'est disponible dans cette session."));
    case KeychainStatus::locked:
        return L10n::string(QStringLiteral("Le trousseau est verrouillé."));
    case KeychainStatus::refused:
        return L10n::string(QStringLiteral("Le trousseau a refusé l'opération."));
    // internalError ends here as well, so Keychain::message() shows its own fallback text for it.
    default:
        return std::nullopt;
    }
}
