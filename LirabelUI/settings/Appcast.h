#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: the latest version and its store address per platform.
// This build reads the entries under "linux"; the others are only checked.
struct Appcast {
    struct Release {
        QString version;
        QUrl url;
        bool operator==(const Release &) const = default;
    };
    struct StoreURLs {
        std::optional<QUrl> ios;
        std::optional<QUrl> macos;
        std::optional<QUrl> linux_;
        bool operator==(const StoreURLs &) const = default;
    };
    struct Platforms {
        std::optional<Release> ios;
        std::optional<Release> macos;
        std::optional<Release> linux_;
        bool operator==(const Platforms &) const = default;
    };

    std::optional<QString> version;
    std::optional<StoreURLs> urls;
    std::optional<Platforms> platforms;

    bool operator==(const Appcast &) const = default;

    // The document, or none when it is not JSON or does not fit the format
    // (a platform release without "version" or "url", an invalid address,
    // a value of the wrong type).
    static std::optional<Appcast> decode(const QByteArray &json);

    // "platforms"."linux" when present; else the top-level "version" with
    // "urls"."linux" when both are present; else none.
    std::optional<Release> currentPlatformRelease() const;
};
