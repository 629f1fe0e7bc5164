#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "RealServers.h"
#include "tests/support/TestRegistry.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>

using namespace CalibreKit;

namespace {
// Counts the exchanges that reach the real transport.
class CountingTransport : public HTTPTransport
{
public:
    HTTPResponse send(const HTTPRequest &request, std::stop_token stop) override
    {
        ++exchanges;
        return m_inner.send(request, stop);
    }
    std::atomic<int> exchanges{0};

private:
    URLSessionTransport m_inner{30.0};
};

void addModes()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("no authentication") << QStringLiteral("none");
    QTest::newRow("digest") << QStringLiteral("digest");
    QTest::newRow("basic") << QStringLiteral("basic");
}

const CalibreBook *findTitle(const QMap<qint64, CalibreBook> &books, const QString &title)
{
    for (const CalibreBook &book : books) {
        if (book.title == title)
            return &book;
    }
    return nullptr;
}
} // namespace

class RealServerCatalogueTests : public QObject
{
    Q_OBJECT
private slots:
    void libraryAndFlavor_data() { addModes(); }
    void libraryAndFlavor()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        QCOMPARE(client.detectFlavor(), ServerFlavor::calibreServer);
        const LibraryInfo info = client.libraryInfo();
        QCOMPARE(info.defaultLibrary, QStringLiteral("Principale"));
        QCOMPARE(info.libraryMap.keys(), (QStringList{"Principale", "Seconde"}));
    }

    void searchAndMetadataPage_data() { addModes(); }
    void searchAndMetadataPage()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        const SearchResult page = client.search(std::nullopt, 0, 60, "title", "asc");
        QCOMPARE(page.totalNum, 5);
        QCOMPARE(page.bookIDs.size(), 5);
        // A page of 60 holding half-star ratings decodes whole.
        const auto books = client.books(page.bookIDs);
        QCOMPARE(books.size(), 5);
        const CalibreBook *prince = findTitle(books, "Le Petit Prince");
        QVERIFY(prince);
        QCOMPARE(prince->starsOutOfFive(), std::optional<double>(4.5));
        QCOMPARE(prince->series, std::optional<QString>("Classiques"));
        QCOMPARE(prince->tags, (QStringList{"conte", "français"}));
        QCOMPARE(prince->formats, QStringList{"PDF"});
        QVERIFY(prince->formatMetadata.value("PDF").size.value_or(0) > 0);
        QVERIFY(prince->timestamp && prince->timestamp->date);
        const CalibreBook *unicode = findTitle(books, QStringLiteral("Ærø — Ünïcødé 日本語"));
        QVERIFY(unicode);
        QCOMPARE(unicode->seriesIndex, std::optional<double>(2.5));
        QCOMPARE(unicode->starsOutOfFive(), std::optional<double>(3.5));
        QCOMPARE(client.book(prince->id), *prince);
    }

    void searchSendsPlusAsPlus_data() { addModes(); }
    void searchSendsPlusAsPlus()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        const SearchResult found = client.search(QStringLiteral("title:\"C++\""), 0, 60, "title", "asc");
        QCOMPARE(found.bookIDs.size(), 1);
        QCOMPARE(client.book(found.bookIDs.front()).title, QStringLiteral("C++ en pratique"));
        const SearchResult accents = client.search(QStringLiteral("Ærø"), 0, 60, "title", "asc");
        QCOMPARE(accents.bookIDs.size(), 1);
    }

    void secondLibraryAndPaging()
    {
        REQUIRE_REAL_SERVERS(servers);
        const CalibreClient client = servers->client("digest");
        const SearchResult second = client.search(std::nullopt, 0, 60, "title", "asc", std::nullopt, QString("Seconde"));
        QCOMPARE(second.totalNum, 1);
        QCOMPARE(client.books(second.bookIDs, QString("Seconde")).first().title, QStringLiteral("Seconde bibliothèque"));
        QList<qsizetype> gathered;
        const auto all = client.allBooks(3, std::nullopt,
                                         [&](const QMap<qint64, CalibreBook> &, qsizetype count, qint64 total) {
                                             gathered.append(count);
                                             QCOMPARE(total, 5);
                                         });
        QCOMPARE(all.size(), 5);
        QCOMPARE(gathered, (QList<qsizetype>{3, 5}));
    }

    void downloadsAndCommands_data() { addModes(); }
    void downloadsAndCommands()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        const SearchResult prince = client.search(QStringLiteral("title:\"Le Petit Prince\""), 0, 1, "title", "asc");
        QCOMPARE(prince.bookIDs.size(), 1);
        const qint64 id = prince.bookIDs.front();
        QVERIFY(client.download(id, "pdf", QString("Principale")).startsWith("%PDF"));
        QVERIFY(!client.cover(id, QString("Principale")).isEmpty());
        try {
            client.download(id, "mobi", QString("Principale"));
            QFAIL("a missing format must fail");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::notFound);
        }
        // Full-text search and a database command, both with the library item.
        // The server indexes the books' text in the background: ask again until it has
        // the plain-text book, whose text reads "Texte de C++ en pratique".
        const SearchResult cpp = client.search(QStringLiteral("title:\"C++\""), 0, 1, "title", "asc");
        QCOMPARE(cpp.bookIDs.size(), 1);
        QList<qint64> found;
        QElapsedTimer sinceLastAsk;
        const bool indexed = QTest::qWaitFor(
            [&] {
                if (sinceLastAsk.isValid() && sinceLastAsk.elapsed() < 250)
                    return false;
                sinceLastAsk.start();
                found.clear();
                const FTSResult fts = client.fullTextSearch("Texte", std::nullopt, QString("Principale"));
                for (const FTSResult::Hit &hit : fts.results)
                    found << hit.bookID.value_or(-1);
                return found.contains(cpp.bookIDs.front());
            },
            120000);
        QVERIFY2(indexed, qPrintable(QStringLiteral("hits: %1").arg(found.size())));
        const QByteArray listing = client.cdbCommand(
            "list", {JSONValue(JSONValue::Array{"title"}), "title", true, "", 10}, QString("Principale"));
        QVERIFY2(listing.contains("C++ en pratique"), listing.left(300).constData());
    }

    void wrongPasswordIsRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("digest") << QStringLiteral("digest");
        QTest::newRow("basic") << QStringLiteral("basic");
    }
    void wrongPasswordIsRefused()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        auto counting = std::make_shared<CountingTransport>();
        const CalibreClient client = servers->client(mode, counting, QStringLiteral("faux"));
        try {
            client.libraryInfo();
            QFAIL("a wrong password must be refused");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::unauthorized);
            QVERIFY(!error.localizedDescription().contains("faux"));
        }
        QCOMPARE(counting->exchanges.load(), 2);
    }

    void withoutCredentialsTheServerRefuses()
    {
        REQUIRE_REAL_SERVERS(servers);
        CalibreServer server{servers->url("digest"), std::nullopt, std::nullopt};
        const CalibreClient client(server, std::make_shared<URLSessionTransport>(30.0));
        try {
            client.libraryInfo();
            QFAIL("the server must refuse a request without credentials");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::unauthorized);
        }
    }
};

class RealServerPositionTests : public QObject
{
    Q_OBJECT
private slots:
    void pushedPositionReadsBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("digest") << QStringLiteral("digest");
        QTest::newRow("basic") << QStringLiteral("basic");
    }
    void pushedPositionReadsBack()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        ReadingPosition position;
        position.device = "Lirabel test";
        position.pos = JSONValue("12");
        position.posFrac = 0.25;
        position.bookFormat = "TXT";
        // No library given: the server's default library is used. Not the
        // PDF the journeys read: a record of another device there would
        // count as a place read elsewhere in them.
        client.setReadingPosition(2, "txt", position);
        // The server keeps one position per device; other suites reading
        // this book on the shared server leave theirs beside it.
        const QList<ReadingPosition> positions = client.readingPositions(2, "txt");
        const auto ours = std::find_if(positions.cbegin(), positions.cend(),
            [](const ReadingPosition &stored) { return stored.device == QLatin1String("Lirabel test"); });
        QVERIFY(ours != positions.cend());
        QCOMPARE(ours->locator(), std::optional<QString>("12"));
        QCOMPARE(ours->posFrac, std::optional<double>(0.25));
        QVERIFY(ours->storedAt().has_value());
        QVERIFY(qAbs(ours->storedAt()->secsTo(QDateTime::currentDateTimeUtc())) < 120);
    }

    void anonymousPushIsAcceptedButNotReadable()
    {
        REQUIRE_REAL_SERVERS(servers);
        const CalibreClient client = servers->client("none");
        ReadingPosition position;
        position.device = "Lirabel test";
        position.pos = JSONValue("3");
        client.setReadingPosition(1, "PDF", position, QString("Principale"));
        // calibre-server keeps positions per user and reads none without login.
        QVERIFY_THROWS_EXCEPTION(CalibreError, client.readingPositions(1, "PDF", QString("Principale")));
    }
};

class RealServerConversionTests : public QObject
{
    Q_OBJECT
private slots:
    void convertsTxtToEpubWithProgress_data() { addModes(); }
    void convertsTxtToEpubWithProgress()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const CalibreClient client = servers->client(mode);
        const SearchResult found = client.search(QStringLiteral("title:\"C++\""), 0, 1, "title", "asc");
        QCOMPARE(found.bookIDs.size(), 1);
        const qint64 id = found.bookIDs.front();
        const ConversionData data = client.conversionData(id);
        // Other suites share these servers and may already have added an EPUB.
        QVERIFY(data.inputFormats.contains("TXT"));
        QVERIFY(data.outputFormats.contains("epub"));
        QList<double> percents;
        QStringList messages;
        const QString format = client.convert(id, std::nullopt, "EPUB", {}, std::nullopt,
                                              [&](double percent, const QString &message) {
                                                  percents.append(percent);
                                                  messages.append(message);
                                              });
        QCOMPARE(format, QStringLiteral("EPUB"));
        QVERIFY(!percents.isEmpty());
        QCOMPARE(percents.last(), 100.0);
        for (double percent : percents)
            QVERIFY(percent >= 0 && percent <= 100);
        QCOMPARE(messages.last(), QStringLiteral("Terminé"));
        // What the server says of its stages reaches the user in French.
        for (const QString &message : std::as_const(messages))
            QVERIFY2(
                !message.contains(QStringLiteral("...")) && !message.contains(QStringLiteral("Converting")),
                qPrintable(message));
        QVERIFY(client.book(id).formats.contains("EPUB"));
        QVERIFY(client.download(id, "epub").startsWith("PK"));
    }

    // calibre-server answers 403 with its reason when a read-only account
    // converts: the account may not, its password was accepted.
    void readOnlyAccountMayNotConvert_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("digest") << QStringLiteral("digest");
        QTest::newRow("basic") << QStringLiteral("basic");
    }
    void readOnlyAccountMayNotConvert()
    {
        REQUIRE_REAL_SERVERS(servers);
        QFETCH(QString, mode);
        const auto account = servers->readOnlyCredentials();
        QVERIFY(!account.username.isEmpty());
        const CalibreServer server { servers->url(mode), account, std::nullopt };
        const CalibreClient client(server, std::make_shared<URLSessionTransport>(30.0));
        const SearchResult found = client.search(QStringLiteral("title:\"C++\""), 0, 1, "title", "asc");
        QCOMPARE(found.bookIDs.size(), 1);
        try {
            client.convert(found.bookIDs.front(), QStringLiteral("TXT"), "EPUB", {});
            QFAIL("a read-only account converted a book");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::forbidden);
            QVERIFY2(error.reason().contains(QStringLiteral("does not have permission to make changes")),
                qPrintable(error.reason()));
            QVERIFY(error.reason().contains(account.username));
            const QString origin = servers->url(mode).toString();
            QVERIFY2(error.text().startsWith(
                         QStringLiteral("POST ") + origin + QStringLiteral("/conversion/start/")),
                qPrintable(error.text()));
            QVERIFY(!error.localizedDescription().contains(account.password));
        }
    }
};

LIRABEL_TEST(RealServerCatalogueTests);
LIRABEL_TEST(RealServerPositionTests);
LIRABEL_TEST(RealServerConversionTests);
#include "tst_RealServer.moc"
