// Catalogue endpoints: search, book metadata, the whole library.
#include "CalibreKit/CalibreClient.h"

#include "CalibreKit/ClientSupport.h"
#include "LirabelLocalization/L10n.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace CalibreKit {

namespace {
// Takes the list by value so that a caller's literal segments can be extended. An empty library
// adds no segment: {ajax, search} stays as it is, while the library "main" gives {ajax, search,
// main}.
QStringList withLibrary(QStringList segments, const QString &library)
{
    if (!library.isEmpty())
        segments.append(library);
    return segments;
}
} // namespace

// Fetches one page of book ids, in two checked steps: parseObject insists on a JSON object, then
// decode runs SearchResult::fromJson. The library travels as a path segment here, so makeURL gets
// nullopt as its last argument.
SearchResult CalibreClient::search(const std::optional<QString> &query, qint64 offset, qint64 num,
                                   const QString &sort, const QString &sortOrder, const std::optional<QString> &vl,
                                   const std::optional<QString> &libraryID, std::stop_token stop) const
{
    QList<QueryItem> items{{QStringLiteral("num"), QString::number(num)},
                           {QStringLiteral("offset"), QString::number(offset)},
                           {QStringLiteral("sort"), sort},
                           {QStringLiteral("sort_order"), sortOrder}};
    // An empty query counts as no query and the parameter is left out, whereas vl is sent whenever
    // it is set, even when empty.
    if (query && !query->isEmpty())
        items.append({QStringLiteral("query"), *query});
    if (vl)
        items.append({QStringLiteral("vl"), *vl});
    const QStringList segments =
        withLibrary({QStringLiteral("ajax"), QStringLiteral("search")}, librarySegment(libraryID));
    // Serves only to name the request in error messages; the URL is built from the same segments.
    const QString path = u'/' + segments.join(u'/');
    const HTTPRequest request{QStringLiteral("GET"), ClientSupport::makeURL(m_server, segments, items, std::nullopt),
                              {}, std::nullopt};
    const QJsonObject object = ClientSupport::parseObject(exchange(request, stop).body, describe(path));
    return ClientSupport::decode(describe(path), [&] { return SearchResult::fromJson(object); });
}

// The result is keyed by id, so the order of ids is lost and duplicates collapse. It can hold
// fewer books than were asked for, because entries that cannot be read are left out.
QMap<qint64, CalibreBook> CalibreClient::books(const QList<qint64> &ids, const std::optional<QString> &libraryID,
                                               std::stop_token stop) const
{
    QMap<qint64, CalibreBook> result;
    if (ids.isEmpty())
        return result;
    QStringList idTexts;
    for (qint64 id : ids)
        idTexts.append(QString::number(id));
    const QStringList segments =
        withLibrary({QStringLiteral("ajax"), QStringLiteral("books")}, librarySegment(libraryID));
    const HTTPRequest request{
        QStringLiteral("GET"),
        ClientSupport::makeURL(m_server, segments, {{QStringLiteral("ids"), idTexts.join(u',')}}, std::nullopt),
        {},
        std::nullopt};
    const QByteArray body = exchange(request, stop).body;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // fromJson gives a null document for malformed JSON, so a syntax error and a wrong top-level
    // type both end here.
    if (!document.isObject())
        throw CalibreError::decoding(L10n::string(
            QStringLiteral("%1$@ n'a pas renvoyé un objet JSON"), describe(QStringLiteral("/ajax/books"))));
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        bool isInteger = false;
        // The answer's keys are ids written as text: "12" becomes 12. A key that is no integer, or
        // a value that is no object (null, for example), is skipped.
        const qint64 id = it.key().toLongLong(&isInteger);
        if (!isInteger || !it.value().isObject())
            continue;
        // One book the client cannot read must not hide the rest of the page.
        try {
            result.insert(id, CalibreBook::fromJson(it.value().toObject(), id));
        } catch (const WireDecodingError &) {
        }
    }
    return result;
}

// Unlike books(), a book that cannot be read throws here, since there is no other result to
// return.
CalibreBook CalibreClient::book(qint64 id, const std::optional<QString> &libraryID, std::stop_token stop) const
{
    const QStringList segments = withLibrary({QStringLiteral("ajax"), QStringLiteral("book"), QString::number(id)},
                                             librarySegment(libraryID));
    const HTTPRequest request{QStringLiteral("GET"), ClientSupport::makeURL(m_server, segments, {}, std::nullopt),
                              {}, std::nullopt};
    const QByteArray body = exchange(request, stop).body;
    const QString where = describe(u'/' + segments.join(u'/'));
    // Nests two messages, so a failure reads "Livre 7 : where : why", with the described request
    // path as where.
    const auto fail = [id, &where](const QString &why) {
        return CalibreError::decoding(L10n::string(
            QStringLiteral("Livre %1$@ : %2$@"), QString::number(id),
            L10n::string(QStringLiteral("%1$@ : %2$@"), where, why)));
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw fail(ClientSupport::parseFailure(parseError));
    if (!document.isObject())
        throw fail(L10n::string(QStringLiteral("objet JSON attendu")));
    try {
        return CalibreBook::fromJson(document.object(), id);
    } catch (const WireDecodingError &error) {
        throw fail(error.description());
    }
}

// Alternates search(), for a page of ids, with books(), for their details. With 250 books and a
// page size of 100, the offsets are 0, 100 and 200, and the loop ends when the offset reaches 250.
QMap<qint64, CalibreBook> CalibreClient::allBooks(qint64 pageSize, const std::optional<QString> &libraryID,
                                                  const PageCallback &progress, std::stop_token stop) const
{
    QMap<qint64, CalibreBook> result;
    qint64 offset = 0;
    // A page size below one would never advance.
    const qint64 size = std::max<qint64>(1, pageSize);
    for (;;) {
        const SearchResult page = search(std::nullopt, offset, size, QStringLiteral("timestamp"),
                                         QStringLiteral("desc"), std::nullopt, libraryID, stop);
        // Without this exit, an empty page would leave the offset unchanged and the loop could run
        // for ever when totalNum is larger.
        if (page.bookIDs.isEmpty())
            return result;
        const QMap<qint64, CalibreBook> books = this->books(page.bookIDs, libraryID, stop);
        // Inserting replaces the value of a key already present, so a book seen on two pages
        // counts once.
        result.insert(books);
        // Advances by the ids received, not by size or by the books decoded: a short page or a
        // skipped book must not shift the next page.
        offset += page.bookIDs.size();
        if (progress)
            progress(books, result.size(), page.totalNum);
        if (offset >= page.totalNum)
            return result;
    }
}

} // namespace CalibreKit
