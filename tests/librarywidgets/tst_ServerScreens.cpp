#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "tests/serverlibrary/FakeCalibreServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

// The screens over an in-memory server: paging follows the visible cards,
// the context menu is offered only for books on the device, and the sheet
// walks through a conversion.
class ServerScreensTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::shared_ptr<FakeCalibreServer> server;
    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    std::unique_ptr<LibraryStore> catalogue;
    std::unique_ptr<UnifiedLibrary> library;
    std::unique_ptr<LibraryView> view;

    CalibreKit::CalibreClient client() const
    {
        CalibreKit::CalibreClient client(
            CalibreKit::CalibreServer { QUrl("http://127.0.0.1:1"), std::nullopt, std::nullopt }, server);
        // The fake server's jobs take no time: their state is asked for at once.
        client.setConversionPolling({ std::chrono::milliseconds(1), std::chrono::milliseconds(1) });
        return client;
    }
    void makeScreen(int books)
    {
        server = std::make_shared<FakeCalibreServer>(books);
        local
            = std::make_unique<LocalLibraryStore>(env->path("LocalLibrary"), nullptr, env->path("Positions"));
        downloads = std::make_unique<DownloadedBookStore>(
            BookFileStore(env->path("Books")), env->path("Downloaded"));
        catalogue = std::make_unique<LibraryStore>(client(), std::nullopt, 60);
        library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get(), catalogue.get());
        view
            = std::make_unique<LibraryView>(library.get(), nullptr, nullptr, [this](const LibraryBook &book) {
                  return new BookPreparation(book, client(), std::nullopt, BookFileStore(env->path("Books")),
                      ServerCapabilities::all(), library->fileURL(book), downloads.get());
              });
        view->resize(900, 600);
    }
    bool awaitLoad(const std::function<void()> &start)
    {
        QSignalSpy finished(catalogue.get(), &LibraryStore::loadFinished);
        start();
        return finished.count() > 0 || finished.wait(20000);
    }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        view.reset();
        library.reset();
        catalogue.reset();
        downloads.reset();
        local.reset();
        server.reset();
        env.reset();
    }

    void pagesWhenTheLastCardsComeIntoView()
    {
        makeScreen(150);
        QVERIFY(awaitLoad([this] { view->show(); }));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->gridModel()->rowCount(), 60);
        // Painting the grid again asks for nothing: no load starts, neither
        // from the paint nor from the check of what is in view it may defer.
        QSignalSpy loads(catalogue.get(), &LibraryStore::currentLoadChanged);
        for (int i = 0; i < 3; ++i)
            view->grid()->viewport()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(loads.count(), 0);
        QCOMPARE(server->count("/ajax/search"), 1);
        QCOMPARE(view->findChild<QLabel *>("countLine")->text(), QStringLiteral("60 sur 150 livres"));
        // Scrolling to the end brings the last cards into view: the next page loads.
        QVERIFY(awaitLoad([this] {
            view->grid()->verticalScrollBar()->setValue(view->grid()->verticalScrollBar()->maximum());
        }));
        QTRY_COMPARE(view->gridModel()->rowCount(), 120);
        QCOMPARE(server->count("/ajax/search"), 2);
        QTRY_COMPARE(view->findChild<QLabel *>("countLine")->text(), QStringLiteral("120 sur 150 livres"));
    }

    void firstPageLoadsUnderTheOverlay()
    {
        makeScreen(5);
        server->hold("/ajax/search");
        view->show();
        QTRY_VERIFY(server->isHolding());
        QLabel *overlay = nullptr;
        for (QLabel *label : view->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("Lecture du catalogue…"))
                overlay = label;
        }
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->isVisible());
        // The empty page is made only when it shows.
        const QLabel *emptyTitle = view->findChild<QLabel *>("emptyTitle");
        QVERIFY(!emptyTitle || !emptyTitle->isVisible());
        QVERIFY(awaitLoad([this] { server->release(); }));
        QCOMPARE(view->gridModel()->rowCount(), 5);
        QVERIFY(!overlay->isVisible());
    }

    // A catalogue that cannot be read says so, and its retry brings the grid.
    void failedCatalogueShowsWhyUntilARetry()
    {
        makeScreen(5);
        server->failFrom("/ajax/search");
        QVERIFY(awaitLoad([this] { view->show(); }));
        auto *message = view->findChild<QLabel *>("errorMessage");
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QVERIFY(!message->text().isEmpty());
        QVERIFY(!view->grid()->isVisible());
        server->failFrom({});
        auto *retry = view->findChild<QPushButton *>("retry");
        QVERIFY(retry && retry->isVisible());
        QVERIFY(awaitLoad([retry] { retry->click(); }));
        QTRY_COMPARE(view->gridModel()->rowCount(), 5);
        QVERIFY(view->grid()->isVisible());
        QVERIFY(!message->isVisible());
    }

    void contextMenuOnlyForBooksOnTheDevice()
    {
        makeScreen(3);
        QVERIFY(awaitLoad([this] { view->show(); }));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        downloads->record(view->gridModel()->book(0), "PDF");
        // The entries of the menu a right click opens, read and closed as soon
        // as it shows, whether the request waits for it or not.
        const auto menuAt = [this](int row) {
            QStringList entries { "(none)" };
            const auto readAndClose = [&] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    entries.clear();
                    for (QAction *action : menu->actions())
                        entries.append(action->text());
                    menu->close();
                }
            };
            QTimer watch;
            connect(&watch, &QTimer::timeout, this, readAndClose);
            watch.start(10);
            const QPoint at = view->grid()->visualRect(view->gridModel()->index(row)).center();
            emit view->grid()->customContextMenuRequested(at);
            readAndClose();
            return entries;
        };
        QCOMPARE(menuAt(0), QStringList { "Retirer de l'appareil" });
        QCOMPARE(menuAt(1), QStringList { "(none)" });
    }

    void sheetFollowsAConversion()
    {
        makeScreen(0);
        server->books.insert(9, FakeCalibreServer::Book { 9, "Livre 9", { "MOBI" } });
        server->files.insert("9/EPUB", "epub converti");
        server->hold("/conversion/status/");
        QVERIFY(awaitLoad([this] { view->show(); }));
        QList<ReadableFile> presented;
        view->setReaderPresenter([&](const ReadableFile &file, const LibraryBook &, QWidget *parent) {
            presented.append(file);
            return new QDialog(parent);
        });
        QCOMPARE(view->gridModel()->rowCount(), 1);
        view->select(view->gridModel()->book(0));
        BookDetailView *sheet = view->bookSheet();
        QVERIFY(sheet);
        auto *prepare = sheet->findChild<QPushButton *>("prepare");
        QCOMPARE(prepare->text(), QStringLiteral("Convertir en EPUB"));
        QTest::mouseClick(prepare, Qt::LeftButton);
        QTRY_VERIFY(server->isHolding());
        QTRY_VERIFY(sheet->findChild<QPushButton *>("interrupt"));
        QVERIFY(sheet->findChild<QProgressBar *>("conversionProgress"));
        QCOMPARE(
            sheet->findChild<QLabel *>("conversionMessage")->text(), QStringLiteral("Demande au serveur…"));
        // A book converted on the server is fetched again once, when it is ready.
        int refreshes = 0;
        QObject::connect(catalogue.get(), &LibraryStore::refreshFinished, this, [&] { ++refreshes; });
        const auto fileRows = [sheet] {
            QStringList rows;
            for (QLabel *label : sheet->findChildren<QLabel *>()) {
                if (label->isVisible() && (label->text() == "MOBI" || label->text() == "EPUB"))
                    rows.append(label->text());
            }
            return rows;
        };
        QCOMPARE(fileRows(), QStringList { "MOBI" });
        server->release();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QPushButton *>("open"), 20000);
        QCOMPARE(sheet->findChild<QPushButton *>("open")->text(), QStringLiteral("Ouvrir (EPUB)"));
        QTRY_COMPARE(refreshes, 1);
        // "Convertir en EPUB" ends in the reader, which names the file, without a second press.
        QTRY_COMPARE(presented.size(), 1);
        QCOMPARE(presented.first().format, QStringLiteral("EPUB"));
        QCOMPARE(presented.first().bookID, 9);
        // The server's new EPUB is among the book's files at once.
        QTRY_COMPARE(fileRows(), (QStringList { "MOBI", "EPUB" }));
    }

    // The reader opens once, for the start the user asked for: a sheet
    // closed meanwhile, or a preparation ready on its own, opens nothing.
    void onlyTheUsersStartOpensTheReader()
    {
        makeScreen(0);
        server->books.insert(9, FakeCalibreServer::Book { 9, "Livre 9", { "PDF" } });
        server->files.insert("9/PDF", "%PDF-1.4 x");
        QVERIFY(awaitLoad([this] { view->show(); }));
        QList<ReadableFile> presented;
        view->setReaderPresenter([&](const ReadableFile &file, const LibraryBook &, QWidget *parent) {
            presented.append(file);
            return new QDialog(parent);
        });
        view->select(view->gridModel()->book(0));
        BookDetailView *sheet = view->bookSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QPushButton *>("prepare"), Qt::LeftButton);
        QTRY_COMPARE(presented.size(), 1);
        QCOMPARE(presented.first().format, QStringLiteral("PDF"));
        // Closed and opened again, the sheet shows the file ready and waits.
        QDialog *reader = sheet->findChild<QDialog *>();
        QVERIFY(reader);
        reader->reject();
        sheet->reject();
        QTRY_VERIFY(!view->bookSheet());
        view->select(view->gridModel()->book(0));
        QTRY_VERIFY(view->bookSheet() && view->bookSheet()->findChild<QPushButton *>("open"));
        QCOMPARE(presented.size(), 1);
    }
};

LIRABEL_TEST(ServerScreensTests);

#include "tst_ServerScreens.moc"
