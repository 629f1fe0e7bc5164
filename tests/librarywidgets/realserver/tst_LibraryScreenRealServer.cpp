/*
 * Drives the real library screen end to end against a running calibre server, from connection to a
 * downloaded book. Before each test, init() connects, builds the stores, joins them in one library
 * and shows the view, which triggers the first catalogue load. The tests then act through widgets
 * (sort box, search field, grid, sheet button) and check both the grid model and the stores behind
 * it. Network work is asynchronous, so each action is paired with a wait on a signal or a
 * condition. cleanup() takes the objects down in reverse order, because the later ones hold raw
 * pointers to the earlier ones.
 */
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "tests/serverlibrary/TestSettings.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Gives nothing when the file named by the environment variable cannot be opened or does not hold
// a JSON object. An unset variable yields an empty file name, which fails to open, so init() stops
// with its message instead of working on empty settings.
std::optional<QJsonObject> servers()
{
    QFile file(qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

} // namespace

// The library screen against the loopback calibre-server of the tests
// (Digest): the catalogue in three orders, a server search, and a PDF made
// ready from its sheet and handed to the reader's seam.
class LibraryScreenRealServerTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The members stand in order of dependency: connection points to settings, library to local,
    // downloads and catalogue, and view to library and locations. Reverse destruction of members
    // therefore also respects these pointers.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ConnectionStore> connection;
    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    std::unique_ptr<LibraryStore> catalogue;
    std::unique_ptr<UnifiedLibrary> library;
    std::unique_ptr<ReadingLocationStore> locations;
    std::unique_ptr<LibraryView> view;

    QStringList gridTitles() const
    {
        QStringList titles;
        for (int row = 0; row < view->gridModel()->rowCount(); ++row)
            titles.append(view->gridModel()->book(row).title);
        return titles;
    }
    // The spy is set up before start() runs, so a load that finishes inside start() is already
    // counted and the wait is skipped. Otherwise it waits up to 60 seconds and returns false on
    // timeout.
    bool awaitLoad(const std::function<void()> &start)
    {
        QSignalSpy finished(catalogue.get(), &LibraryStore::loadFinished);
        start();
        return finished.count() > 0 || finished.wait(60000);
    }

private slots:
    void init()
    {
        const auto fixture = servers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        env = std::make_unique<TestEnvironment>();
        const QJsonObject digest = fixture->value("servers").toObject().value("digest").toObject();
        settings = makeTestSettings(*env, digest.value("url").toString(), fixture->value("user").toString(),
            fixture->value("password").toString());
        connection = std::make_unique<ConnectionStore>(
            settings.get(), [] { return std::make_shared<CalibreKit::URLSessionTransport>(30.0); });
        // Same pattern as awaitLoad(): spy first, then act, so that an immediate answer is not
        // missed.
        QSignalSpy connected(connection.get(), &ConnectionStore::connectFinished);
        connection->connect();
        QVERIFY(connected.count() > 0 || connected.wait(60000));
        // The client is optional and is dereferenced below to build the catalogue, so the
        // connection must have succeeded by here.
        QVERIFY(connection->client());

        local
            = std::make_unique<LocalLibraryStore>(env->path("LocalLibrary"), nullptr, env->path("Positions"));
        downloads = std::make_unique<DownloadedBookStore>(
            BookFileStore(env->path("Books")), env->path("Downloaded"));
        catalogue = std::make_unique<LibraryStore>(*connection->client(), settings->libraryID(), 60);
        library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get(), catalogue.get());
        locations = std::make_unique<ReadingLocationStore>(
            ServerCapabilities {}, std::nullopt, env->path("Positions"));
        // The view calls this factory to obtain the preparation of a book. It reads connection,
        // settings, library and downloads through this at call time, so they must outlive the
        // view. The Books folder is the same one given to downloads.
        view = std::make_unique<LibraryView>(
            library.get(), locations.get(), nullptr, [this](const LibraryBook &book) {
                return new BookPreparation(book, connection->client(), settings->libraryID(),
                    BookFileStore(env->path("Books")), connection->capabilities(), library->fileURL(book),
                    downloads.get());
            });
        view->resize(1100, 760);
        // With a catalogue passed to the constructor, the library is expected to start on the
        // server side without setSource().
        QCOMPARE(library->source(), UnifiedLibrary::Source::calibre);
        // Showing the screen loads the first page.
        QVERIFY(awaitLoad([this] { view->show(); }));
        QVERIFY2(!library->errorMessage(), qPrintable(library->errorMessage().value_or(QString())));
        // The fixture's catalogue holds five books; the size and count checks in the tests rest on
        // this number.
        QCOMPARE(view->gridModel()->rowCount(), 5);
    }
    void cleanup()
    {
        // The view goes first and the environment last, so nothing is destroyed while an object
        // that points to it is still alive.
        view.reset();
        locations.reset();
        library.reset();
        catalogue.reset();
        downloads.reset();
        local.reset();
        connection.reset();
        settings.reset();
        env.reset();
    }

    void browsesThreeSorts()
    {
        auto *sort = view->findChild<QComboBox *>();
        QVERIFY(sort && sort->isVisible());
        QCOMPARE(sort->accessibleName(), QStringLiteral("Trier"));
        for (int index = 0; index < sort->count(); ++index) {
            // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by
            // the user, so the signal is emitted by hand. Each index must bring a finished load,
            // including the one already selected.
            QVERIFY(awaitLoad([&] {
                sort->setCurrentIndex(index);
                emit sort->activated(index);
            }));
            // Each entry carries its sort value as item data, which ties the entry chosen to the
            // order the store really uses.
            QCOMPARE(int(catalogue->sort()), sort->itemData(index).toInt());
            const QStringList titles = gridTitles();
            QCOMPARE(titles.size(), 5);
            switch (catalogue->sort()) {
            case LibraryStore::Sort::recentlyAdded: {
                const auto &books = catalogue->books();
                // Compares neighbours from the second book on: dates must go from newest to
                // oldest, and equal dates are accepted.
                for (int i = 1; i < books.size(); ++i) {
                    QVERIFY(books[i - 1].timestamp && books[i].timestamp);
                    QVERIFY(*books[i - 1].timestamp->date >= *books[i].timestamp->date);
                }
                break;
            }
            case LibraryStore::Sort::title:
                // Only the relative order of three titles is checked; the two other books may fall
                // anywhere between them.
                QVERIFY(titles.indexOf("C++ en pratique") < titles.indexOf("Le Petit Prince"));
                QVERIFY(titles.indexOf("Le Petit Prince") < titles.indexOf("Les Misérables"));
                break;
            case LibraryStore::Sort::author:
                // Hugo, Saint-Exupéry, Stroustrup.
                QVERIFY(titles.indexOf("Les Misérables") < titles.indexOf("Le Petit Prince"));
                QVERIFY(titles.indexOf("Le Petit Prince") < titles.indexOf("C++ en pratique"));
                break;
            }
            QCOMPARE(view->findChild<QLabel *>("countLine")->text(), QStringLiteral("5 sur 5 livres"));
        }
    }

    void searchesForCPlusPlus()
    {
        auto *search = view->findChild<QLineEdit *>();
        QTest::keyClicks(search, "C++");
        QCOMPARE(view->gridModel()->rowCount(), 5); // typing alone asks the server nothing
        // The Return key is what sends the search, and the grid then holds only the results.
        QVERIFY(awaitLoad([&] { QTest::keyClick(search, Qt::Key_Return); }));
        QCOMPARE(gridTitles(), QStringList { "C++ en pratique" });
        QCOMPARE(view->findChild<QLabel *>("countLine")->text(), QStringLiteral("1 sur 1 livre"));
    }

    void downloadsAPdfAndReachesTheReader()
    {
        QList<ReadableFile> presented;
        // Takes the place of the reader: it records the file it is handed and returns an empty
        // dialog, so the test needs no PDF rendering.
        view->setReaderPresenter([&](const ReadableFile &file, const LibraryBook &, QWidget *parent) {
            presented.append(file);
            return new QDialog(parent);
        });
        const int row = gridTitles().indexOf("Le Petit Prince");
        QVERIFY(row >= 0);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the grid widget itself.
        QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {},
            view->grid()->visualRect(view->gridModel()->index(row)).center());
        BookDetailView *sheet = view->bookSheet();
        QVERIFY(sheet);
        auto *prepare = sheet->findChild<QPushButton *>("prepare");
        QVERIFY(prepare);
        QCOMPARE(prepare->text(), QStringLiteral("Télécharger et lire"));
        QVERIFY(prepare->isEnabled());
        QTest::mouseClick(prepare, Qt::LeftButton);
        // The download the button started ends in the reader.
        QTRY_COMPARE_WITH_TIMEOUT(presented.size(), 1, 60000);
        auto *open = sheet->findChild<QPushButton *>("open");
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Lire (PDF)"));
        QCOMPARE(presented.first().format, QStringLiteral("PDF"));
        QCOMPARE(presented.first().title, QStringLiteral("Le Petit Prince"));
        QFile file(presented.first().path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF starts with this signature, so the file on disk is the book and not, for instance,
        // an error page saved under its name.
        QVERIFY(file.read(5) == "%PDF-");
        // Back in the grid, the downloaded book wears its badge.
        const QList<LibraryBook> recorded = downloads->libraryBooks();
        QVERIFY(std::any_of(recorded.cbegin(), recorded.cend(), [&](const LibraryBook &book) {
            return book.id == presented.first().bookID && book.source && book.source->isKnown();
        }));
        // The row was found before the download, so this also expects the book to have kept its
        // place in the grid.
        QVERIFY(view->gridModel()->index(row).data(LibraryGridModel::IsOnDeviceRole).toBool());
    }
};

LIRABEL_TEST(LibraryScreenRealServerTests);

#include "tst_LibraryScreenRealServer.moc"
