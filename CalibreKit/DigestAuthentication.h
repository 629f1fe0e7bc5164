#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace CalibreKit {

// One HTTP Digest challenge (RFC 7616, MD5 and MD5-sess only).
struct DigestChallenge
{
    QString realm;
    QString nonce;
    std::optional<QString> qop;
    std::optional<QString> opaque;
    QString algorithm = QStringLiteral("MD5");

    // Reads one "WWW-Authenticate" value; none unless it is a Digest
    // challenge with realm and nonce.
    static std::optional<DigestChallenge> fromHeader(const QString &header);
    // True when the qop list offers "auth" (letter case counts).
    bool supportsAuthQop() const;

    friend bool operator==(const DigestChallenge &, const DigestChallenge &) = default;
};

// Makes the Digest answer to one challenge for one account.
struct DigestAuthenticator
{
    DigestChallenge challenge;
    QString username;
    QString password;

    // The "Authorization" value for this request, or none when the algorithm
    // is neither MD5 nor MD5-sess. A fresh client nonce is drawn when none is
    // given. Quoted values are escaped ('"' and '\').
    std::optional<QString> authorization(const QString &method, const QString &uri,
                                         int nonceCount,
                                         const std::optional<QString> &cnonce = {}) const;
};

// The text without leading and trailing spaces and tabs (HTTP whitespace).
QString trimSpacesAndTabs(const QString &text);

// Reads an authentication parameter list (key=value, quoted values may hold
// commas); keys are lower-cased, quotes stripped from the ends of values.
QMap<QString, QString> parseAuthParameters(const QString &text);

// 16 lower-case hexadecimal digits from the system's secure random generator.
QString makeCnonce();

// MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);

// The request URI of an address: its encoded path ("/" when empty) and query.
QString requestURI(const QUrl &url);

// A text quoted for an HTTP quoted-string ('"' and '\' escaped).
QString quotedString(const QString &text);

} // namespace CalibreKit
