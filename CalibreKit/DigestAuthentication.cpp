/*
 * Answers an HTTP Digest challenge. DigestChallenge::fromHeader splits the header with
 * parseAuthParameters and keeps what the answer needs; DigestAuthenticator::authorization then
 * hashes account, challenge and request into the response. The uri passed in has to be the one the
 * request is sent with, which requestURI derives from an address. Nothing here stores a nonce
 * count: the caller supplies it with each call.
 */
#include "CalibreKit/DigestAuthentication.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace CalibreKit {

namespace {
QString stripQuotes(QString value)
{
    // Every quote at either end goes, not just one pair; a text made of quotes alone is already
    // empty after this loop.
    while (value.startsWith(u'"'))
        value.remove(0, 1);
    while (value.endsWith(u'"'))
        value.chop(1);
    return value;
}
} // namespace

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The begin < end test comes first so that a text of blanks alone ends as an empty range
    // instead of reading past the end.
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Walks the text once, switching between key and value. For realm="a,b", nonce=x== the quoted
// comma stays in the realm, and only the first "=" of a pair separates, so the nonce keeps its own
// "=" signs: the result is realm a,b and nonce x==.
QMap<QString, QString> parseAuthParameters(const QString &text)
{
    QMap<QString, QString> parameters;
    QString key;
    QString value;
    bool readingKey = true;
    bool quoted = false;
    auto endPair = [&] {
        // A pair without a name, as left by a doubled or trailing comma, is dropped. A repeated
        // name replaces the earlier value.
        const QString name = trimSpacesAndTabs(key).toLower();
        if (!name.isEmpty())
            parameters.insert(name, stripQuotes(trimSpacesAndTabs(value)));
        key.clear();
        value.clear();
        readingKey = true;
    };
    for (const QChar c : text) {
        if (c == u'"') {
            // The quote stays in the value until endPair, which trims before stripping quotes, so
            // blanks inside the quotes survive.
            quoted = !quoted;
            value.append(c);
        } else if (c == u'=' && readingKey && !quoted) {
            readingKey = false;
        } else if (c == u',' && !quoted) {
            endPair();
        } else if (readingKey) {
            key.append(c);
        } else {
            value.append(c);
        }
    }
    // The last pair has no comma after it to close it.
    endPair();
    return parameters;
}

std::optional<DigestChallenge> DigestChallenge::fromHeader(const QString &header)
{
    const QString trimmed = trimSpacesAndTabs(header);
    if (!trimmed.toLower().startsWith(QStringLiteral("digest ")))
        return std::nullopt;
    // The 7 skips "digest ". The cut is made in the text with its letter case intact, because
    // realm and nonce go into the hash exactly as received.
    const auto parameters = parseAuthParameters(trimmed.mid(7));
    if (!parameters.contains(QStringLiteral("realm")) || !parameters.contains(QStringLiteral("nonce")))
        return std::nullopt;
    DigestChallenge challenge;
    challenge.realm = parameters.value(QStringLiteral("realm"));
    challenge.nonce = parameters.value(QStringLiteral("nonce"));
    if (parameters.contains(QStringLiteral("qop")))
        challenge.qop = parameters.value(QStringLiteral("qop"));
    if (parameters.contains(QStringLiteral("opaque")))
        challenge.opaque = parameters.value(QStringLiteral("opaque"));
    // A challenge that names no algorithm means MD5.
    challenge.algorithm = parameters.value(QStringLiteral("algorithm"), QStringLiteral("MD5"));
    return challenge;
}

bool DigestChallenge::supportsAuthQop() const
{
    if (!qop)
        return false;
    for (const QString &piece : qop->split(u',', Qt::SkipEmptyParts)) {
        // Whole pieces are compared, so "auth-int" alone does not match while "auth-int, auth"
        // does.
        if (trimSpacesAndTabs(piece) == u"auth")
            return true;
    }
    return false;
}

QString quotedString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(u'"');
    for (const QChar c : text) {
        // The escape goes before the character: a"b becomes "a\"b" with its outer quotes.
        if (c == u'"' || c == u'\\')
            escaped.append(u'\\');
        escaped.append(c);
    }
    escaped.append(u'"');
    return escaped;
}

std::optional<QString> DigestAuthenticator::authorization(const QString &method, const QString &uri,
                                                          int nonceCount,
                                                          const std::optional<QString> &cnonce) const
{
    // Upper case serves the comparison only; the answer repeats the algorithm as the server
    // spelled it.
    const QString algorithm = challenge.algorithm.toUpper();
    const bool session = algorithm == u"MD5-SESS";
    if (algorithm != u"MD5" && !session)
        return std::nullopt;
    const bool withQop = challenge.supportsAuthQop();
    const QString clientNonce = cnonce.value_or(makeCnonce());
    // Eight hexadecimal digits, zero-padded: 1 gives 00000001 and 26 gives 0000001a. The same text
    // must go into both the hash and the header.
    const QString nc = QStringLiteral("%1").arg(static_cast<uint>(nonceCount), 8, 16, QLatin1Char('0'));
    QString ha1 = md5Hex(username + u':' + challenge.realm + u':' + password);
    // RFC 7616 3.4.2: the session variant binds HA1 to the nonces.
    if (session)
        ha1 = md5Hex(ha1 + u':' + challenge.nonce + u':' + clientNonce);
    const QString ha2 = md5Hex(method + u':' + uri);
    // Without an "auth" qop the older form applies, which leaves the count and client nonce out of
    // this hash.
    const QString response =
        withQop ? md5Hex(ha1 + u':' + challenge.nonce + u':' + nc + u':' + clientNonce + QStringLiteral(":auth:") + ha2)
                : md5Hex(ha1 + u':' + challenge.nonce + u':' + ha2);
    QStringList parts{QStringLiteral("username=") + quotedString(username),
                      QStringLiteral("realm=") + quotedString(challenge.realm),
                      QStringLiteral("nonce=") + quotedString(challenge.nonce),
                      QStringLiteral("uri=") + quotedString(uri),
                      QStringLiteral("algorithm=") + challenge.algorithm};
    if (withQop) {
        // qop and nc are sent unquoted, as the Digest grammar requires.
        parts.append(QStringLiteral("qop=auth"));
        parts.append(QStringLiteral("nc=") + nc);
        parts.append(QStringLiteral("cnonce=") + quotedString(clientNonce));
    }
    parts.append(QStringLiteral("response=") + quotedString(response));
    // The server's opaque value goes back to it as received.
    if (challenge.opaque)
        parts.append(QStringLiteral("opaque=") + quotedString(*challenge.opaque));
    return QStringLiteral("Digest ") + parts.join(QStringLiteral(", "));
}

QString makeCnonce()
{
    QString text;
    // bounded(256) yields 0 to 255, one byte per round; padding to two digits turns 10 into "0a"
    // and keeps the length at 16.
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return text;
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString requestURI(const QUrl &url)
{
    // The encoded form is used because the digest covers the address as it stands in the request
    // line. The fragment is left out, since it is not sent.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        path += u'?' + query;
    return path;
}

} // namespace CalibreKit
