#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "FakeTransport.h"
#include "tests/support/TestRegistry.h"

#include <QJsonDocument>
#include <QSemaphore>
#include <QtTest>

#include <thread>

using namespace CalibreKit;

namespace {
const QString digestChallenge = QStringLiteral("Digest realm=\"calibre\", nonce=\"n1\", qop=\"auth\"");

struct Fixture
{
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    CalibreClient client;

    explicit Fixture(std::optional<QString> library = QString("lib"), bool credentials = false,
                     const QString &base = "http://127.0.0.1:8080")
        : client(CalibreServer{QUrl(base),
                               credentials ? std::optional(CalibreServer::Credentials{"u", "p"}) : std::nullopt,
                               library},
                 transport)
    {
    }
};

CalibreKit::CalibreError expectCalibreError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CalibreError &error) {
        return error;
    }
    qFatal("expected a CalibreError");
}

ReadingPosition positionOn(const QString &device)
{
    ReadingPosition position;
    position.device = device;
    return position;
}

QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}
} // namespace

class RequestRoadTests : public QObject
{
    Q_OBJECT
private slots:
    void makeURL_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("items"); // name=value;name=value
        QTest::addColumn<QString>("library"); // "-" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("search") << "/ajax/search" << "" << "-" << "/ajax/search";
        QTest::newRow("fts default") << "/fts/search" << "query=x" << "-" << "/fts/search?query=x&library_id=lib";
        QTest::newRow("cdb explicit") << "/cdb/cmd/list" << "" << "other" << "/cdb/cmd/list?library_id=other";
        QTest::newRow("explicit empty") << "/ajax/books" << "" << "" << "/ajax/books?library_id=";
        QTest::newRow("no prefix") << "/conversionX/a" << "" << "-" << "/conversionX/a";
        QTest::newRow("case counts") << "/CDB/cmd" << "" << "-" << "/CDB/cmd";
        QTest::newRow("plus and reserved") << "/ajax/search" << "query=C++ & #1=?/" << "-"
                                           << "/ajax/search?query=C%2B%2B%20%26%20%231%3D%3F%2F";
        QTest::newRow("segment spaces") << "/get/cover/a b" << "" << "-" << "/get/cover/a%20b";
    }
    void makeURL()
    {
        QFETCH(QString, path);
        QFETCH(QString, items);
        QFETCH(QString, library);
        QFETCH(QString, expected);
        Fixture f;
        QList<QueryItem> queryItems;
        for (const QString &pair : items.split(';', Qt::SkipEmptyParts))
            queryItems.append({pair.section('=', 0, 0), pair.section('=', 1)});
        const QUrl url = f.client.makeURL(path, queryItems, library == "-" ? std::nullopt : std::optional(library));
        QCOMPARE(url.toString(QUrl::FullyEncoded), "http://127.0.0.1:8080" + expected);
    }

    void libraryIdentifiersAreOneSegment()
    {
        Fixture f(QString("a/../b"));
        QCOMPARE(f.client.downloadURL(3, "epub").path(QUrl::FullyEncoded), QStringLiteral("/get/epub/3/a%2F..%2Fb"));
        Fixture dots(QString(".."));
        QCOMPARE(expectCalibreError([&] { dots.client.downloadURL(3, "epub"); }).kind(), CalibreError::Kind::invalidURL);
        QCOMPARE(expectCalibreError([&] { dots.client.download(3, ".."); }).kind(), CalibreError::Kind::invalidURL);
        QVERIFY(dots.transport->requests().isEmpty());
    }

    void baseAddressKeepsItsPath()
    {
        Fixture f(std::nullopt, false, "http://127.0.0.1:8080/calibre/");
        QCOMPARE(f.client.makeURL("/ajax/search").toString(), QStringLiteral("http://127.0.0.1:8080/calibre/ajax/search"));
        Fixture broken(std::nullopt, false, "not an address");
        QCOMPARE(expectCalibreError([&] { broken.client.makeURL("/ajax/search"); }).kind(),
                 CalibreError::Kind::invalidURL);
    }

    void validate()
    {
        Fixture f(std::nullopt, false, "http://user:secret@127.0.0.1:8080");
        const HTTPRequest request{"GET", f.client.makeURL("/ajax/x", {{"q", "1"}}), {}, std::nullopt};
        f.client.validate(HTTPResponse{299, {}, {}}, request);
        const auto redirect = expectCalibreError([&] { f.client.validate(HTTPResponse{300, {}, " \n "}, request); });
        const QString line = QStringLiteral("GET http://127.0.0.1:8080/ajax/x?q=1");
        QCOMPARE(redirect, CalibreError::http(300, line));
        const auto missing = expectCalibreError(
            [&] { f.client.validate(HTTPResponse{404, {}, QByteArray(5000, 'x')}, request); });
        QCOMPARE(missing, CalibreError::notFound(line));
        const auto failed = expectCalibreError(
            [&] { f.client.validate(HTTPResponse{500, {}, "  " + QByteArray(3000, 'e')}, request); });
        QCOMPARE(failed.text(), line + " — " + QString(2046, 'e'));
        QVERIFY(!failed.localizedDescription().contains("secret"));
        QVERIFY(!failed.localizedDescription().contains("user"));
        QCOMPARE(expectCalibreError([&] {
            f.client.validate(HTTPResponse { 401, {}, {} }, request);
        }).kind(),
            CalibreError::Kind::unauthorized);
        QCOMPARE(expectCalibreError([&] {
            f.client.validate(HTTPResponse { 403, {}, {} }, request);
        }).kind(),
            CalibreError::Kind::forbidden);
        QCOMPARE(expectCalibreError([&] { f.client.validate(HTTPResponse{405, {}, {}}, request); }).kind(),
                 CalibreError::Kind::methodNotAllowed);
        // A body cut inside a character reads as no text.
        const QByteArray cut = QByteArray(2047, 'a') + "é";
        QCOMPARE(expectCalibreError([&] {
            f.client.validate(HTTPResponse { 502, {}, cut }, request);
        }).text(),
            line);
    }

    // With two servers, a failure says which one: scheme, host and port
    // (never the account) with the request.
    void failuresNameTheirServer_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("server");
        QTest::newRow("port given") << "http://u:secret@127.0.0.1:8080"
                                    << "http://127.0.0.1:8080/ajax/library-info";
        QTest::newRow("other port") << "http://127.0.0.1:8081"
                                    << "http://127.0.0.1:8081/ajax/library-info";
        QTest::newRow("default https port") << "https://books.example.org/calibre"
                                            << "https://books.example.org:443/calibre/ajax/library-info";
        QTest::newRow("IPv6") << "http://[fd00::5]:8080"
                              << "http://[fd00::5]:8080/ajax/library-info";
    }
    void failuresNameTheirServer()
    {
        QFETCH(QString, base);
        QFETCH(QString, server);
        const QString line = QStringLiteral("GET ") + server;
        const auto check = [&](const QString &message) {
            QVERIFY2(message.contains(line), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message));
        };

        Fixture refused(std::nullopt, false, base);
        refused.transport->enqueue(500, "en panne");
        check(expectCalibreError([&] { refused.client.libraryInfo(); }).localizedDescription());

        Fixture unreachable(std::nullopt, false, base);
        unreachable.transport->setHandler([](const HTTPRequest &, std::stop_token) -> HTTPResponse {
            throw TransportError(TransportError::Code::cannotConnectToHost, QStringLiteral("refused"));
        });
        try {
            unreachable.client.libraryInfo();
            QFAIL("the transport failed");
        } catch (const TransportError &error) {
            QCOMPARE(error.code(), TransportError::Code::cannotConnectToHost);
            check(error.localizedDescription());
            QVERIFY(error.localizedDescription().startsWith(
                TransportError(TransportError::Code::cannotConnectToHost).localizedDescription()));
        }

        Fixture notHTTP(std::nullopt, false, base);
        notHTTP.transport->setHandler([](const HTTPRequest &, std::stop_token) -> HTTPResponse {
            throw CalibreError::transport(QStringLiteral("Réponse non HTTP"));
        });
        const CalibreError odd = expectCalibreError([&] { notHTTP.client.libraryInfo(); });
        QCOMPARE(odd.kind(), CalibreError::Kind::transport);
        check(odd.localizedDescription());
    }

    // A reply the client cannot read names its server too.
    void unreadableRepliesNameTheirServer_data()
    {
        QTest::addColumn<std::function<void(const CalibreClient &)>>("call");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("where");
        using Call = std::function<void(const CalibreClient &)>;
        QTest::newRow("library info")
            << Call([](const CalibreClient &c) { c.libraryInfo(); }) << QByteArray("[1]")
            << "http://127.0.0.1:8080/calibre/ajax/library-info";
        QTest::newRow("search") << Call([](const CalibreClient &c) {
            c.search(std::nullopt, 0, 10, "title", "asc");
        }) << QByteArray("{\"total_num\": \"x\"}")
                                << "http://127.0.0.1:8080/calibre/ajax/search/lib";
        QTest::newRow("books") << Call([](const CalibreClient &c) { c.books({ 1 }); }) << QByteArray("[]")
                               << "http://127.0.0.1:8080/calibre/ajax/books";
        QTest::newRow("book") << Call([](const CalibreClient &c) { c.book(4); }) << QByteArray("oops")
                              << "http://127.0.0.1:8080/calibre/ajax/book/4/lib";
        QTest::newRow("conversion data")
            << Call([](const CalibreClient &c) { c.conversionData(4); }) << QByteArray("oops")
            << "http://127.0.0.1:8080/calibre/conversion/book-data";
        QTest::newRow("conversion start")
            << Call([](const CalibreClient &c) { c.startConversion(4, "TXT", "EPUB", {}); })
            << QByteArray("\"job\"") << "http://127.0.0.1:8080/calibre/conversion/start/4";
    }
    void unreadableRepliesNameTheirServer()
    {
        QFETCH(std::function<void(const CalibreClient &)>, call);
        QFETCH(QByteArray, reply);
        QFETCH(QString, where);
        Fixture f(QString("lib"), false, "http://127.0.0.1:8080/calibre/");
        f.transport->enqueue(200, reply);
        const CalibreError error = expectCalibreError([&] { call(f.client); });
        QCOMPARE(error.kind(), CalibreError::Kind::decoding);
        QVERIFY2(error.localizedDescription().contains(where), qPrintable(error.localizedDescription()));
    }

    // A 403 is the account's right, not its password: its own kind, with the
    // server's reason as one line of plain text.
    void forbiddenCarriesTheServerReason_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reason");
        QTest::newRow("calibre's words")
            << QByteArray("The user lecteur does not have permission to make changes")
            << "text/plain; charset=UTF-8"
            << "The user lecteur does not have permission to make changes";
        QTest::newRow("no type") << QByteArray("Anonymous users are not allowed to make changes") << ""
                                 << "Anonymous users are not allowed to make changes";
        QTest::newRow("lines and controls")
            << QByteArray("  Refus\r\n\tpour\x1b[31m ce   compte\n") << "text/plain"
            << "Refus pour [31m ce compte";
        QTest::newRow("proxy page") << QByteArray("<html><body>Forbidden</body></html>") << "text/html"
                                    << "";
        QTest::newRow("empty") << QByteArray() << "text/plain"
                               << "";
        QTest::newRow("not UTF-8") << QByteArray("refus \xff") << "text/plain"
                                   << "";
        QTest::newRow("long") << QByteArray(5000, 'x') << "text/plain" << QString(299, u'x') + QChar(0x2026);
    }
    void forbiddenCarriesTheServerReason()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        QFETCH(QString, reason);
        Fixture f(QString("lib"), true);
        QMap<QString, QString> headers;
        if (!type.isEmpty())
            headers.insert("content-type", type);
        f.transport->enqueue(403, body, headers);
        const CalibreError error
            = expectCalibreError([&] { f.client.startConversion(3, "TXT", "EPUB", {}); });
        QCOMPARE(error.kind(), CalibreError::Kind::forbidden);
        QCOMPARE(error.reason(), reason);
        QCOMPARE(
            error.text(), QStringLiteral("POST http://127.0.0.1:8080/conversion/start/3?library_id=lib"));
        QCOMPARE(f.transport->requests().size(), 1); // a refusal is not a challenge: no second try
        QVERIFY(error.localizedDescription().contains(error.text()));
        if (!reason.isEmpty())
            QVERIFY(error.localizedDescription().contains(reason));
    }

    void challengeIsAnsweredOnce()
    {
        Fixture f(QString("lib"), true);
        f.transport->enqueue(401, {}, {{"www-authenticate", digestChallenge}});
        f.transport->enqueue(401, {}, {{"www-authenticate", digestChallenge}});
        const auto error = expectCalibreError([&] { f.client.libraryInfo(); });
        QCOMPARE(error.kind(), CalibreError::Kind::unauthorized);
        const auto requests = f.transport->requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(!requests.at(0).headers.contains("Authorization"));
        QVERIFY(requests.at(1).headers.value("Authorization").startsWith("Digest "));
        QCOMPARE(requests.at(0).headers.value("Accept"), QStringLiteral("application/json"));
    }

    void noSecondExchangeWithoutSomethingNew_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<int>("kind"); // CalibreError::Kind
        QTest::newRow("401 without credentials") << 401 << false << int(CalibreError::Kind::unauthorized);
        QTest::newRow("403") << 403 << true << int(CalibreError::Kind::forbidden);
        QTest::newRow("407") << 407 << true << int(CalibreError::Kind::http);
    }
    void noSecondExchangeWithoutSomethingNew()
    {
        QFETCH(int, status);
        QFETCH(bool, credentials);
        QFETCH(int, kind);
        Fixture f(QString("lib"), credentials);
        f.transport->enqueue(status, {}, {{"www-authenticate", digestChallenge}});
        QCOMPARE(int(expectCalibreError([&] { f.client.libraryInfo(); }).kind()), kind);
        QCOMPARE(f.transport->requests().size(), 1);
    }

    void acceptIsKept()
    {
        Fixture f;
        f.transport->enqueue(200);
        f.client.send(HTTPRequest{"GET", QUrl("http://127.0.0.1:8080/x"), {{"Accept", "image/*"}}, std::nullopt});
        QCOMPARE(f.transport->requests().at(0).headers.value("Accept"), QStringLiteral("image/*"));
    }

    void requestThatLostTheRaceRetries()
    {
        // Two requests leave before the first challenge; the one answered
        // last must retry with what the other learned, not fail.
        Fixture f(QString("lib"), true);
        QSemaphore firstSent, releaseFirst;
        std::atomic<int> unauthorizedSeen{0};
        f.transport->setHandler([&](const HTTPRequest &request, std::stop_token) {
            if (request.headers.contains("Authorization"))
                return HTTPResponse{200, {}, json("{'library_map': {}, 'default_library': 'lib'}")};
            if (unauthorizedSeen++ == 0) {
                firstSent.release();
                releaseFirst.acquire();
            }
            return HTTPResponse{401, {{"www-authenticate", digestChallenge}}, {}};
        });
        std::optional<LibraryInfo> slow;
        std::thread thread([&] { slow = f.client.libraryInfo(); });
        firstSent.acquire();
        QCOMPARE(f.client.libraryInfo().defaultLibrary, QStringLiteral("lib"));
        releaseFirst.release();
        thread.join();
        QVERIFY(slow.has_value());
        QCOMPARE(f.transport->requests().size(), 4);
    }

    void decodingErrorsNameThePath()
    {
        Fixture f;
        f.transport->enqueue(200, "<html>");
        const auto error = expectCalibreError([&] { f.client.libraryInfo(); });
        QCOMPARE(error.kind(), CalibreError::Kind::decoding);
        QVERIFY(error.text().startsWith("http://127.0.0.1:8080/ajax/library-info\u00a0: "));
    }
};

class CatalogueEndpointTests : public QObject
{
    Q_OBJECT
private slots:
    void searchItemsAndLibrary()
    {
        Fixture f;
        const QByteArray page = json("{'total_num': 0, 'offset': 0, 'num': 60, 'sort': 's', 'sort_order': 'asc', 'book_ids': []}");
        for (int i = 0; i < 4; ++i)
            f.transport->enqueue(200, page);
        f.client.search(QString(""), 0, 60, "timestamp", "desc");
        f.client.search(QString("  "), 60, 60, "title", "asc", QString(""));
        f.client.search(std::nullopt, 0, 1, "t", "a", std::nullopt, QString("other"));
        Fixture none(std::nullopt);
        none.transport->enqueue(200, page);
        none.client.search(std::nullopt, 0, 1, "t", "a");
        QCOMPARE(f.transport->target(0), QStringLiteral("/ajax/search/lib?num=60&offset=0&sort=timestamp&sort_order=desc"));
        QCOMPARE(f.transport->target(1),
                 QStringLiteral("/ajax/search/lib?num=60&offset=60&sort=title&sort_order=asc&query=%20%20&vl="));
        QCOMPARE(f.transport->target(2), QStringLiteral("/ajax/search/other?num=1&offset=0&sort=t&sort_order=a"));
        QCOMPARE(none.transport->target(0), QStringLiteral("/ajax/search?num=1&offset=0&sort=t&sort_order=a"));
    }

    void booksBatch()
    {
        Fixture f;
        QVERIFY(f.client.books({}).isEmpty());
        QVERIFY(f.transport->requests().isEmpty());
        f.transport->enqueue(200, json("{'1': {'title': 'Un'}, '3': null, 'x': {'title': 'X'},"
                                       " '4': {'title': 'Bad', 'rating': 'four'}, '5': {'rating': 3.5}}"));
        const auto books = f.client.books({3, 1, 3, 4, 5});
        QCOMPARE(f.transport->target(0), QStringLiteral("/ajax/books/lib?ids=3%2C1%2C3%2C4%2C5"));
        // The malformed member is skipped, the rest of the page survives.
        QCOMPARE(books.keys(), (QList<qint64>{1, 5}));
        QCOMPARE(books.value(1).id, 1);
        QCOMPARE(books.value(5).starsOutOfFive(), std::optional<double>(3.5));
    }

    void booksBatchThatIsNoObject()
    {
        for (const QByteArray &body : {QByteArray("[1]"), QByteArray("not json")}) {
            Fixture f;
            f.transport->enqueue(200, body);
            QCOMPARE(expectCalibreError([&] { f.client.books({ 1 }); }),
                CalibreError::decoding("http://127.0.0.1:8080/ajax/books n'a pas renvoyé un objet JSON"));
        }
    }

    void oneBook()
    {
        Fixture f;
        f.transport->enqueue(200, json("{'title': 'T'}"));
        f.transport->enqueue(200, json("{'authors': 'x'}"));
        QCOMPARE(f.client.book(9).id, 9);
        QCOMPARE(f.transport->target(0), QStringLiteral("/ajax/book/9/lib"));
        QVERIFY(expectCalibreError([&] { f.client.book(5); }).text().startsWith("Livre 5\u00a0: "));
    }

    void allBooksPages()
    {
        Fixture f;
        f.transport->setHandler([](const HTTPRequest &request, std::stop_token) {
            const QString path = request.url.path();
            const QUrlQuery query(request.url);
            if (path.startsWith("/ajax/search")) {
                const int offset = query.queryItemValue("offset").toInt();
                QStringList ids;
                for (int id = offset + 1; id <= std::min(offset + 2, 5); ++id)
                    ids.append(QString::number(id));
                return HTTPResponse{200, {}, json(QString("{'total_num': 5, 'offset': %1, 'num': 2, 'sort': 'timestamp',"
                                                          " 'sort_order': 'desc', 'book_ids': [%2]}")
                                                      .arg(offset)
                                                      .arg(ids.join(','))
                                                      .toUtf8())};
            }
            QStringList members;
            for (const QString &id : query.queryItemValue("ids", QUrl::FullyDecoded).split(','))
                members.append("'" + id + "': {}");
            return HTTPResponse{200, {}, json(("{" + members.join(',') + "}").toUtf8())};
        });
        QList<qsizetype> gathered;
        const auto all = f.client.allBooks(2, std::nullopt, [&](const auto &, qsizetype count, qint64 total) {
            gathered.append(count);
            QCOMPARE(total, 5);
        });
        QCOMPARE(all.size(), 5);
        QCOMPARE(gathered, (QList<qsizetype>{2, 4, 5}));
        QCOMPARE(f.transport->requests().size(), 6);

        Fixture empty;
        empty.transport->enqueue(200, json("{'total_num': 3, 'offset': 0, 'num': 2, 'sort': 't', 'sort_order': 'd', 'book_ids': []}"));
        QVERIFY(empty.client.allBooks(2).isEmpty());
        QCOMPARE(empty.transport->requests().size(), 1);
    }

    void flavor_data()
    {
        QTest::addColumn<int>("infoStatus");
        QTest::addColumn<QByteArray>("infoBody");
        QTest::addColumn<int>("opdsStatus"); // 0: no probe expected
        QTest::addColumn<QString>("expected"); // flavour raw value or error kind name
        const QByteArray info = json("{'library_map': {'a': 'A'}, 'default_library': 'a'}");
        QTest::newRow("calibre") << 200 << info << 0 << "calibreServer";
        QTest::newRow("web") << 404 << QByteArray() << 200 << "calibreWeb";
        QTest::newRow("405 then 500") << 405 << QByteArray() << 500 << "unknown";
        QTest::newRow("404 twice") << 404 << QByteArray() << 404 << "unknown";
        QTest::newRow("unauthorized") << 401 << QByteArray() << 0 << "error unauthorized";
        QTest::newRow("html") << 200 << QByteArray("<html></html>") << 0 << "error decoding";
    }
    void flavor()
    {
        QFETCH(int, infoStatus);
        QFETCH(QByteArray, infoBody);
        QFETCH(int, opdsStatus);
        QFETCH(QString, expected);
        Fixture f;
        f.transport->enqueue(infoStatus, infoBody);
        if (opdsStatus)
            f.transport->enqueue(opdsStatus);
        if (expected.startsWith("error ")) {
            const CalibreError::Kind kind = expectCalibreError([&] { f.client.detectFlavor(); }).kind();
            QCOMPARE(kind,
                expected == "error unauthorized" ? CalibreError::Kind::unauthorized
                                                 : CalibreError::Kind::decoding);
        } else {
            QCOMPARE(rawValue(f.client.detectFlavor()), expected);
        }
        QCOMPARE(f.transport->requests().size(), opdsStatus ? 2 : 1);
        if (opdsStatus)
            QCOMPARE(f.transport->target(1), QStringLiteral("/opds"));
    }
};

class TransferEndpointTests : public QObject
{
    Q_OBJECT
private slots:
    void downloadsAndCovers()
    {
        Fixture f;
        f.transport->enqueue(200, "book");
        f.transport->enqueue(200, "cover");
        QCOMPARE(f.client.download(12, "epub"), QByteArray("book"));
        QCOMPARE(f.client.cover(7), QByteArray("cover"));
        QCOMPARE(f.transport->target(0), QStringLiteral("/get/EPUB/12/lib"));
        QCOMPARE(f.transport->requests().at(0).maxResponseBytes, HTTPRequest::unlimitedResponse);
        QCOMPARE(f.transport->target(1), QStringLiteral("/get/cover/7/lib"));
        QCOMPARE(f.client.downloadURL(12, "epub").path(), QStringLiteral("/get/epub/12/lib"));
        Fixture none(std::nullopt);
        none.transport->enqueue(200, "b");
        none.client.download(12, "epub");
        QCOMPARE(none.transport->target(0), QStringLiteral("/get/EPUB/12/"));
    }

    void readingPositionsAsTheServerAnswers()
    {
        Fixture f;
        f.transport->enqueue(200, json("{'5:PDF': [{'device': 'd', 'cfi': '12', 'epoch': 1700000000, 'pos_frac': 0.5},"
                                       " {'nodevice': 1}]}"));
        const auto positions = f.client.readingPositions(5, "pdf");
        QCOMPARE(f.transport->target(0), QStringLiteral("/book-get-last-read-position/lib/5-PDF"));
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.front().locator(), std::optional<QString>("12"));
        QCOMPARE(positions.front().bookFormat, std::optional<QString>("PDF"));
        f.transport->enqueue(200, "nonsense");
        QVERIFY(f.client.readingPositions(5, "pdf").isEmpty());
        f.transport->enqueue(404);
        QCOMPARE(expectCalibreError([&] { f.client.readingPositions(5, "pdf"); }).kind(), CalibreError::Kind::notFound);
    }

    void positionsWithoutAnyLibrary()
    {
        Fixture f(std::nullopt);
        f.transport->enqueue(404);
        const auto error = expectCalibreError([&] { f.client.setReadingPosition(5, "pdf", positionOn("d")); });
        QCOMPARE(error, CalibreError::invalidURL("library_id requis pour la position de lecture"));
        QCOMPARE(f.transport->requests().size(), 1); // the library information, never the position
        QCOMPARE(f.transport->target(0), QStringLiteral("/ajax/library-info"));
    }

    void positionsNeverUseAnEmptyLearnedLibrary()
    {
        Fixture f(std::nullopt);
        f.transport->enqueue(200, json("{'library_map': {}, 'default_library': ''}"));
        f.client.libraryInfo();
        f.transport->enqueue(200, json("{'library_map': {}, 'default_library': ''}"));
        const auto error = expectCalibreError([&] { f.client.setReadingPosition(5, "pdf", positionOn("d")); });
        QCOMPARE(error, CalibreError::invalidURL("library_id requis pour la position de lecture"));
        for (int i = 0; i < f.transport->requests().size(); ++i)
            QCOMPARE(f.transport->target(i), QStringLiteral("/ajax/library-info"));
    }

    void positionsUseTheServersDefaultLibrary()
    {
        Fixture f(std::nullopt);
        f.transport->enqueue(200, json("{'library_map': {'main': 'Main'}, 'default_library': 'main'}"));
        f.client.libraryInfo(); // what connecting does
        f.transport->enqueue(200);
        ReadingPosition position = positionOn("Mac");
        position.pos = JSONValue("12");
        position.bookFormat = "PDF";
        f.client.setReadingPosition(5, "pdf", position);
        const HTTPRequest sent = f.transport->requests().at(1);
        QCOMPARE(f.transport->target(1), QStringLiteral("/book-set-last-read-position/main/5/PDF"));
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.headers.value("Content-Type"), QStringLiteral("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(*sent.body).object();
        // calibre-server needs cfi and pos_frac; an empty cfi would delete.
        QCOMPARE(body.value("cfi").toString(), QStringLiteral("12"));
        QCOMPARE(body.value("pos").toString(), QStringLiteral("12"));
        QCOMPARE(body.value("pos_frac").toDouble(-1), 0.0);
        QCOMPARE(body.value("device").toString(), QStringLiteral("Mac"));
    }

    void fullTextSearchAndCommands()
    {
        Fixture f;
        f.transport->enqueue(200, json("{'results': [{'book_id': 2, 'format': 'EPUB', 'text': 'my love'}]}"));
        f.transport->enqueue(200, json("{'results': []}"));
        f.transport->enqueue(200, json("{'results': []}"));
        f.transport->enqueue(200, "raw");
        const FTSResult found = f.client.fullTextSearch("love");
        QCOMPARE(found.results.size(), 1);
        QCOMPARE(found.results.first().bookID, std::optional<qint64>(2));
        QCOMPARE(found.results.first().text, std::optional<QString>("my love"));
        QVERIFY(f.client.fullTextSearch("love", QList<qint64> { 1, 2 }).results.isEmpty());
        QVERIFY(f.client.fullTextSearch("love", QList<qint64> {}).results.isEmpty());
        QCOMPARE(f.client.cdbCommand("list", {}), QByteArray("raw"));
        QCOMPARE(f.transport->target(0), QStringLiteral("/fts/search?query=love&library_id=lib"));
        QCOMPARE(f.transport->target(1), QStringLiteral("/fts/search?query=love&restriction=ids%3A1%2C2&library_id=lib"));
        QCOMPARE(f.transport->target(2), QStringLiteral("/fts/search?query=love&library_id=lib"));
        QCOMPARE(f.transport->target(3), QStringLiteral("/cdb/cmd/list?library_id=lib"));
        QCOMPARE(*f.transport->requests().at(3).body, QByteArray("[]"));
        f.transport->enqueue(200, "{}");
        QVERIFY(expectCalibreError([&] { f.client.fullTextSearch("x"); })
                    .text()
                    .startsWith("http://127.0.0.1:8080/fts/search\u00a0: "));
    }
};

class ConversionEndpointTests : public QObject
{
    Q_OBJECT
private slots:
    void pickInputFormat_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("epub from mobi") << QStringList{"PDF", "MOBI"} << "epub" << "MOBI";
        QTest::newRow("pdf from docx") << QStringList{"pdf", "docx"} << "pdf" << "DOCX";
        QTest::newRow("fallback") << QStringList{"cbz"} << "EPUB" << "cbz";
        QTest::newRow("none") << QStringList{} << "epub" << "";
    }
    void pickInputFormat()
    {
        QFETCH(QStringList, available);
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(CalibreClient::pickInputFormat(available, output).value_or(QString()), expected);
    }

    void convertsWithProgress()
    {
        Fixture f;
        // The queued states come at once: no reason to wait between them.
        f.client.setConversionPolling({std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
        f.transport->enqueue(200, json("{'input_formats': ['mobi'], 'output_formats': ['EPUB']}"));
        f.transport->enqueue(200, "17");
        f.transport->enqueue(
            200, json("{'running': true, 'percent': 0.1, 'msg': 'Converting input to HTML...'}"));
        f.transport->enqueue(
            200, json("{'running': true, 'percent': 0.5, 'msg': 'Running transforms on e-book...'}"));
        f.transport->enqueue(200, json("{'running': true, 'percent': 0.9, 'msg': 'Creating EPUB Output'}"));
        f.transport->enqueue(200, json("{'running': false, 'ok': true, 'fmt': 'epub', 'size': 3}"));
        QList<std::pair<double, QString>> calls;
        const QString format = f.client.convert(4, std::nullopt, "EPUB", {{"k", JSONValue(true)}}, std::nullopt,
                                                [&](double percent, const QString &message) {
                                                    calls.append({percent, message});
                                                });
        QCOMPARE(format, QStringLiteral("EPUB"));
        // The user reads the pipeline's stages in French, never calibre's English.
        QCOMPARE(calls,
            (QList<std::pair<double, QString>> { { 10, "Lecture du livre d'origine…" },
                { 50, "Mise en forme du texte…" }, { 90, "Écriture du nouveau fichier…" },
                { 100, "Terminé" } }));
        QCOMPARE(f.transport->target(0), QStringLiteral("/conversion/book-data/4?library_id=lib"));
        QCOMPARE(f.transport->target(1), QStringLiteral("/conversion/start/4?library_id=lib"));
        QCOMPARE(QJsonDocument::fromJson(*f.transport->requests().at(1).body).object(),
                 QJsonObject({{"input_fmt", "MOBI"}, {"output_fmt", "epub"}, {"options", QJsonObject{{"k", true}}}}));
        QCOMPARE(f.transport->target(2), QStringLiteral("/conversion/status/17?library_id=lib"));
        QCOMPARE(f.transport->requests().at(2).method, QStringLiteral("POST"));
        QVERIFY(!f.transport->requests().at(2).body);
    }

    void refusals()
    {
        Fixture f;
        const QByteArray data = json("{'input_formats': ['MOBI'], 'output_formats': ['epub']}");
        f.transport->enqueue(200, data);
        QCOMPARE(expectCalibreError([&] { f.client.convert(1, QString("pdf"), "azw3"); }),
                 CalibreError::unsupportedOutputFormat("azw3"));
        f.transport->enqueue(200, data);
        QCOMPARE(expectCalibreError([&] { f.client.convert(1, QString("pdf"), "epub"); }),
                 CalibreError::unsupportedInputFormat("pdf"));
        f.transport->enqueue(200, json("{'output_formats': ['epub']}"));
        QCOMPARE(expectCalibreError([&] { f.client.convert(1, std::nullopt, "epub"); }),
                 CalibreError::unsupportedInputFormat("aucun format source exploitable"));
        f.transport->enqueue(200, json("{'input_formats': ['MOBI'], 'output_formats': ['epub']}"));
        f.transport->enqueue(200, "{}");
        QVERIFY(expectCalibreError([&] { f.client.convert(1, std::nullopt, "epub"); })
                    .text()
                    .startsWith("http://127.0.0.1:8080/conversion/start/1\u00a0: "));
    }

    void failedJobs()
    {
        const QByteArray data = json("{'input_formats': ['MOBI'], 'output_formats': ['epub']}");
        Fixture f;
        f.transport->enqueue(200, data);
        f.transport->enqueue(200, "1");
        f.transport->enqueue(200, json("{'running': false, 'ok': false, 'was_aborted': true}"));
        QCOMPARE(expectCalibreError([&] { f.client.convert(1, std::nullopt, "epub"); }), CalibreError::conversionAborted());
        f.transport->enqueue(200, data);
        f.transport->enqueue(200, "1");
        f.transport->enqueue(200, json("{'running': false, 'log': 'L', 'traceback': 'T'}"));
        QCOMPARE(expectCalibreError([&] { f.client.convert(1, std::nullopt, "epub"); }),
                 CalibreError::conversionFailed("L", "T"));
    }

    void cancelledStatusRequestAbortsTheJob()
    {
        Fixture f;
        std::stop_source stopper;
        f.transport->setHandler([&](const HTTPRequest &request, std::stop_token stop) {
            const QString path = request.url.path();
            if (path.startsWith("/conversion/book-data"))
                return HTTPResponse{200, {}, json("{'input_formats': ['MOBI'], 'output_formats': ['epub']}")};
            if (path.startsWith("/conversion/start"))
                return HTTPResponse{200, {}, "8"};
            if (QUrlQuery(request.url).hasQueryItem("abort_job"))
                return HTTPResponse{200, {}, json("{'running': true}")};
            stopper.request_stop(); // the user gives up while the status is asked
            throwIfCancelled(stop);
            return HTTPResponse{500, {}, {}};
        });
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, f.client.convert(1, std::nullopt, "epub", {}, std::nullopt, {},
                                                                      stopper.get_token()));
        const auto requests = f.transport->requests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(f.transport->target(3), QStringLiteral("/conversion/status/8?abort_job=1&library_id=lib"));
    }

    // Wherever the caller gives up once the job exists, exactly one abort
    // request follows before the cancellation reaches the caller.
    void cancellationAfterTheStartAbortsTheJob_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("start answered") << "start";
        QTest::newRow("between two status checks") << "wait";
        QTest::newRow("running status reported") << "progress";
    }
    void cancellationAfterTheStartAbortsTheJob()
    {
        QFETCH(QString, when);
        Fixture f;
        std::stop_source stopper;
        QSemaphore started;
        f.transport->setHandler([&](const HTTPRequest &request, std::stop_token stop) {
            const QString path = request.url.path();
            if (path.startsWith("/conversion/book-data"))
                return HTTPResponse { 200, {},
                    json("{'input_formats': ['MOBI'], 'output_formats': ['epub']}") };
            if (path.startsWith("/conversion/start")) {
                if (when == "start")
                    stopper.request_stop();
                started.release();
                return HTTPResponse { 200, {}, "8" };
            }
            if (QUrlQuery(request.url).hasQueryItem("abort_job"))
                return HTTPResponse { 200, {}, json("{'running': false, 'ok': false, 'was_aborted': true}") };
            // A status asked before the stop waits for it, so the stop always
            // lands while the job runs.
            while (when == "wait" && !stop.stop_requested())
                std::this_thread::yield();
            return HTTPResponse { 200, {}, json("{'running': true, 'percent': 0.5}") };
        });
        const auto progress = [&](double, const QString &) {
            if (when == "progress")
                stopper.request_stop();
        };
        std::thread canceller;
        if (when == "wait") {
            canceller = std::thread([&] {
                started.acquire();
                stopper.request_stop();
            });
        }
        QVERIFY_THROWS_EXCEPTION(OperationCancelled,
            f.client.convert(1, std::nullopt, "epub", {}, std::nullopt, progress, stopper.get_token()));
        if (canceller.joinable())
            canceller.join();
        const auto requests = f.transport->requests();
        int aborts = 0;
        for (const HTTPRequest &request : requests)
            aborts += QUrlQuery(request.url).hasQueryItem("abort_job") ? 1 : 0;
        QCOMPARE(aborts, 1);
        QCOMPARE(f.transport->target(requests.size() - 1),
            QStringLiteral("/conversion/status/8?abort_job=1&library_id=lib"));
    }

    void convertIfNeeded()
    {
        Fixture f;
        CalibreBook book;
        book.id = 3;
        book.formats = {"MOBI", "PDF"};
        QCOMPARE(f.client.convertIfNeeded(book, "epub"), QStringLiteral("PDF"));
        QVERIFY(f.transport->requests().isEmpty());
        book.formats.clear();
        QCOMPARE(expectCalibreError([&] { f.client.convertIfNeeded(book, "epub"); }),
                 CalibreError::unsupportedInputFormat("le livre n'a aucun fichier"));
    }

    void abortNeverFails()
    {
        Fixture f;
        f.transport->setHandler([](const HTTPRequest &, std::stop_token) -> HTTPResponse { throw std::runtime_error("down"); });
        f.client.abortConversion(3);
        QCOMPARE(f.transport->requests().size(), 1);
    }
};

LIRABEL_TEST(RequestRoadTests);
LIRABEL_TEST(CatalogueEndpointTests);
LIRABEL_TEST(TransferEndpointTests);
LIRABEL_TEST(ConversionEndpointTests);
#include "tst_ClientRoad.moc"
