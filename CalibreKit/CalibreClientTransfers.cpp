// Downloads, last-read positions, full-text search and database commands.
#include "CalibreKit/CalibreClient.h"

#include "CalibreKit/ClientSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace CalibreKit {

namespace {
const QString jsonContentType = QStringLiteral("application/json");
} // namespace

// Only builds the URL. The format goes in as given, so both download() overloads upper-case it
// first: book 7 in "epub" gives the segments get, EPUB, 7 and the library.
QUrl CalibreClient::downloadURL(qint64 bookID, const QString &format, const std::optional<QString> &libraryID) const
{
    return ClientSupport::makeURL(
        m_server, {QStringLiteral("get"), format, QString::number(bookID), librarySegment(libraryID)}, {},
        std::nullopt);
}

// Holds the whole file in memory; the overload that takes a QIODevice hands the data to a device
// instead.
QByteArray CalibreClient::download(qint64 bookID, const QString &format, const std::optional<QString> &libraryID,
                                   std::stop_token stop) const
{
    HTTPRequest request{QStringLiteral("GET"), downloadURL(bookID, format.toUpper(), libraryID), {}, std::nullopt};
    // Lifts the size limit for this request alone, since a book file can be large. cover() keeps
    // the default limit.
    request.maxResponseBytes = HTTPRequest::unlimitedResponse;
    return exchange(request, stop).body;
}

// Goes through sendThrough() instead of exchange(), so that the transport can write into
// destination, and therefore calls validate() itself.
void CalibreClient::download(qint64 bookID, const QString &format, QIODevice &destination,
    const std::optional<QString> &libraryID, std::stop_token stop) const
{
    const HTTPRequest request { QStringLiteral("GET"), downloadURL(bookID, format.toUpper(), libraryID), {},
        std::nullopt };
    // The lambda must send the request it is handed, not the outer one, so that whatever
    // sendThrough() passes is what goes out.
    const HTTPResponse response = sendThrough(
        request, [&](const HTTPRequest &sent) { return m_transport->sendInto(sent, destination, stop); });
    // The answer is judged only after sendInto() has returned. Treat destination as a complete
    // file only once this method returns without throwing.
    validate(response, request);
}

// Uses the same route as a book download, with "cover" in the place of the format.
QByteArray CalibreClient::cover(qint64 bookID, const std::optional<QString> &libraryID, std::stop_token stop) const
{
    const QUrl url = ClientSupport::makeURL(
        m_server, {QStringLiteral("get"), QStringLiteral("cover"), QString::number(bookID), librarySegment(libraryID)},
        {}, std::nullopt);
    return exchange(HTTPRequest{QStringLiteral("GET"), url, {}, std::nullopt}, stop).body;
}

QList<ReadingPosition> CalibreClient::readingPositions(qint64 bookID, const QString &format,
                                                       const std::optional<QString> &libraryID,
                                                       std::stop_token stop) const
{
    // The library stands before the book in this path, so a value is needed here and the segment
    // cannot simply be left off.
    const QString library = requiredLibrary(libraryID, stop);
    const QString upper = format.toUpper();
    // calibre-server names one book and format as "<id>-<FORMAT>" and answers
    // an object keyed "<id>:<FORMAT>".
    const QUrl url = ClientSupport::makeURL(
        m_server,
        {QStringLiteral("book-get-last-read-position"), library, QString::number(bookID) + u'-' + upper}, {},
        std::nullopt);
    const QByteArray body = exchange(HTTPRequest{QStringLiteral("GET"), url, {}, std::nullopt}, stop).body;

    // Accepts a bare array or the keyed object: book 12 in "epub" is asked for as 12-EPUB and
    // looked up as 12:EPUB. Malformed JSON, a missing key or another type gives an empty list, not
    // an error.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QJsonArray entries;
    if (document.isArray())
        entries = document.array();
    else if (document.isObject())
        entries = document.object().value(QString::number(bookID) + u':' + upper).toArray();
    QList<ReadingPosition> positions;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        // An entry that cannot be decoded is dropped and the others are kept, as in books().
        try {
            ReadingPosition position = ReadingPosition::fromJson(entry.toObject());
            // An entry that names no format gets the requested one; a format given by the server
            // is kept.
            if (!position.bookFormat)
                position.bookFormat = upper;
            positions.append(position);
        } catch (const WireDecodingError &) {
        }
    }
    return positions;
}

void CalibreClient::setReadingPosition(qint64 bookID, const QString &format, const ReadingPosition &position,
                                       const std::optional<QString> &libraryID, std::stop_token stop) const
{
    const QString library = requiredLibrary(libraryID, stop);
    // Works on a copy, so the caller's position is not changed by the values filled in below.
    ReadingPosition sent = position;
    // calibre-server answers 404 without "cfi" and "pos_frac", and an empty
    // "cfi" deletes the stored position: carry the locator and a fraction.
    if ((!sent.cfi || sent.cfi->isEmpty()) && sent.locator())
        sent.cfi = sent.locator();
    // Fills in zero only when the fraction is missing; a fraction already set is sent as it is.
    if (!sent.posFrac)
        sent.posFrac = 0.0;
    const QByteArray body = QJsonDocument(sent.toJson()).toJson(QJsonDocument::Compact);
    const QUrl url = ClientSupport::makeURL(
        m_server,
        {QStringLiteral("book-set-last-read-position"), library, QString::number(bookID), format.toUpper()}, {},
        std::nullopt);
    // The answer's body is not used; a failure shows only as an exception.
    exchange(HTTPRequest{QStringLiteral("POST"), url, {{QStringLiteral("Content-Type"), jsonContentType}}, body},
             stop);
}

FTSResult CalibreClient::fullTextSearch(const QString &query, const std::optional<QList<qint64>> &bookIDs,
                                        const std::optional<QString> &libraryID, std::stop_token stop) const
{
    QList<QueryItem> items{{QStringLiteral("query"), query}};
    // The ids 3 and 8 become "ids:3,8". An empty list behaves like an absent one: no restriction
    // is sent.
    if (bookIDs && !bookIDs->isEmpty()) {
        QStringList ids;
        for (qint64 id : *bookIDs)
            ids.append(QString::number(id));
        items.append({QStringLiteral("restriction"), QStringLiteral("ids:") + ids.join(u',')});
    }
    const QString path = QStringLiteral("/fts/search");
    const QJsonObject object = getJSONObject(path, items, libraryID, stop);
    return ClientSupport::decode(describe(path), [&] { return FTSResult::fromJson(object); });
}

// Sends the arguments as one JSON array, in the order given, and returns the body undecoded, so
// the caller must know what each command answers.
QByteArray CalibreClient::cdbCommand(const QString &command, const QList<JSONValue> &arguments,
                                     const std::optional<QString> &libraryID, std::stop_token stop) const
{
    QJsonArray array;
    for (const JSONValue &argument : arguments)
        array.append(argument.toJson());
    const QByteArray body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    const QUrl url =
        ClientSupport::makeURL(m_server, {QStringLiteral("cdb"), QStringLiteral("cmd"), command}, {}, libraryID);
    return exchange(HTTPRequest{QStringLiteral("POST"), url, {{QStringLiteral("Content-Type"), jsonContentType}}, body},
                    stop)
        .body;
}

} // namespace CalibreKit
