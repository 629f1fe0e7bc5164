/*
 * Turns the bytes of a JSON update feed into an Appcast and picks the Linux release from it. The
 * helpers read an absent or null member as none but throw Unfit for one of the wrong shape;
 * decode() catches that and returns none. One bad entry therefore rejects the whole document, even
 * under a platform whose release is not used here.
 */
#include "LirabelUI/settings/Appcast.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Thrown inside decode() only, for a document that does not fit.
struct Unfit {
};

// The value under key, none when absent or null.
std::optional<QJsonValue> member(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString requireText(const QJsonValue &value)
{
    if (!value.isString())
        throw Unfit {};
    return value.toString();
}

QUrl requireURL(const QJsonValue &value)
{
    const QUrl url(requireText(value), QUrl::StrictMode);
    // A relative address such as "app/download" can be valid to QUrl, so the scheme is checked as
    // well.
    if (!url.isValid() || url.scheme().isEmpty())
        throw Unfit {};
    return url;
}

QJsonObject requireObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw Unfit {};
    return value.toObject();
}

std::optional<QUrl> optionalURL(const QJsonObject &object, const QString &key)
{
    const auto value = member(object, key);
    return value ? std::optional(requireURL(*value)) : std::nullopt;
}

std::optional<Appcast::Release> optionalRelease(const QJsonObject &object, const QString &key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    const QJsonObject release = requireObject(*value);
    const auto version = member(release, QStringLiteral("version"));
    const auto url = member(release, QStringLiteral("url"));
    // A release is whole or an error: an object with a version but no url throws, while a missing
    // or null release is simply none.
    if (!version || !url)
        throw Unfit {};
    return Appcast::Release { requireText(*version), requireURL(*url) };
}

} // namespace

std::optional<Appcast> Appcast::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A top-level array parses without error, hence the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    try {
        // Each member is optional and unknown keys are ignored, so {} decodes to an Appcast with
        // nothing set.
        Appcast feed;
        if (const auto version = member(root, QStringLiteral("version")))
            feed.version = requireText(*version);
        if (const auto urls = member(root, QStringLiteral("urls"))) {
            const QJsonObject object = requireObject(*urls);
            feed.urls = StoreURLs { optionalURL(object, QStringLiteral("ios")),
                optionalURL(object, QStringLiteral("macos")), optionalURL(object, QStringLiteral("linux")) };
        }
        if (const auto platforms = member(root, QStringLiteral("platforms"))) {
            const QJsonObject object = requireObject(*platforms);
            feed.platforms = Platforms { optionalRelease(object, QStringLiteral("ios")),
                optionalRelease(object, QStringLiteral("macos")),
                optionalRelease(object, QStringLiteral("linux")) };
        }
        return feed;
    } catch (const Unfit &) {
        return std::nullopt;
    }
}

std::optional<Appcast::Release> Appcast::currentPlatformRelease() const
{
    // The platform's own entry wins without comparing versions: with 2.1 here and 2.3 at the top
    // level, the result is 2.1.
    if (platforms && platforms->linux_)
        return platforms->linux_;
    // Also reached when "platforms" is there but has no Linux entry. A set urls may still lack the
    // Linux address, so both are tested.
    if (version && urls && urls->linux_)
        return Release { *version, *urls->linux_ };
    return std::nullopt;
}
