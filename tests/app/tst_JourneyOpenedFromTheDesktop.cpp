#include "Lirabel/InstanceClaim.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelUI/core/LibraryLock.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <memory>

// A book file opened from the desktop while Lirabel runs: a second start
// hands it over on the session bus. Opened again once it is in the library,
// it leads to its book in one click, over whatever the user is reading.
class JourneyOpenedFromTheDesktopTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<SingleInstance> running;

    // What "lirabel FILE" does while Lirabel runs.
    bool openFromASecondStart(const QString &path)
    {
        QDBusConnection second
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
        const auto handed = SingleInstance::handOver({ path }, second);
        // Answered by this very process: its event loop must run meanwhile.
        const bool answered
            = handed && QTest::qWaitFor([&] { return handed->isFinished(); }, 30000) && !handed->isError();
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        return answered;
    }

    QString bookFile(const QString &name, const QString &title)
    {
        const QString path = env->path(QStringLiteral("Bureau/") + name);
        TestPdfs::writeTextPdf(path, { title + QStringLiteral(", première page") }, title);
        return path;
    }

    // The alert telling the file is already there, once it shows.
    static QMessageBox *alreadyThereAlert()
    {
        QMessageBox *alert = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                alert = AppTestSupport::visibleDialog<QMessageBox>();
                return alert && alert->objectName() == QStringLiteral("importAlert");
            },
            30000);
        return alert && alert->objectName() == QStringLiteral("importAlert") ? alert : nullptr;
    }

    // The id of the library's book titled title.
    qint64 idOf(const QString &title) const
    {
        for (const LocalBook &book : app->localLibrary()->books()) {
            if (book.title == title)
                return book.id;
        }
        return 0;
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        running.reset();
        QVERIFY(leaveHome());
    }

    // Where the user is when the file comes again: the library, the book's
    // own reader, or another book's reader.
    void fileAlreadyInTheLibraryLeadsToItsBook_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::newRow("library") << QString();
        QTest::newRow("its own reader") << QStringLiteral("Le Horla");
        QTest::newRow("another book's reader") << QStringLiteral("Boule de suif");
    }
    void fileAlreadyInTheLibraryLeadsToItsBook()
    {
        QFETCH(QString, reading);
        QVERIFY(startApp());
        running = std::make_unique<SingleInstance>(
            [this](const QStringList &paths) { window->openFromDesktop(paths); });
        QVERIFY(running->registerOn());
        const QString horla = bookFile(QStringLiteral("horla.pdf"), QStringLiteral("Le Horla"));
        window->openFiles({ horla, bookFile(QStringLiteral("suif.pdf"), QStringLiteral("Boule de suif")) });
        LocalLibraryStore *local = app->localLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(local->books().size(), 2, 30000);
        QTRY_VERIFY(!local->isImporting());
        const qint64 horlaID = idOf(QStringLiteral("Le Horla"));
        QVERIFY(horlaID < 0);

        LibraryView *library = window->libraryView();
        ReaderView *reader = nullptr;
        if (!reading.isEmpty()) {
            const auto found = std::find_if(local->books().cbegin(), local->books().cend(),
                [&](const LocalBook &book) { return book.title == reading; });
            library->select(LibraryBook(*found));
            QVERIFY(library->bookSheet());
            QTRY_COMPARE_WITH_TIMEOUT(library->bookSheet()->preparation()->phase().kind,
                BookPreparation::Phase::Kind::ready, 30000);
            reader = AppTestSupport::readFrom(library->bookSheet());
            QVERIFY(reader);
        }

        // The window that gets the keyboard is what the user sees on top.
        bool libraryCameForward = false;
        const QObject watching; // the watch ends with this slot
        connect(qApp, &QGuiApplication::focusWindowChanged, &watching, [&](QWindow *focused) {
            libraryCameForward = libraryCameForward || (reader && focused == window->windowHandle());
        });
        QVERIFY(openFromASecondStart(horla));
        QMessageBox *alert = alreadyThereAlert();
        QVERIFY(alert);
        QVERIFY(alert->informativeText().contains(
            QStringLiteral("«\u00a0Le Horla\u00a0» est déjà dans la bibliothèque.")));
        if (reader) {
            // Told over the reader, which stays: the library never comes over it.
            QCOMPARE(alert->parentWidget()->window(), static_cast<QWidget *>(reader));
            QVERIFY(reader->isVisible());
            QVERIFY(!libraryCameForward);
        }
        QCOMPARE(local->books().size(), 2);

        // One click leads to the book, over another program the user went to meanwhile.
        auto *open = alert->findChild<QPushButton *>(QStringLiteral("openHeldBook"));
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->text(), QStringLiteral("Ouvrir le livre"));
        // Said with the book's title, and beginning with the words it shows.
        QCOMPARE(open->accessibleName(), QStringLiteral("Ouvrir le livre «\u00a0Le Horla\u00a0»"));
        QWidget otherProgram;
        otherProgram.show();
        otherProgram.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), otherProgram.windowHandle());
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(!alert->isVisible() || alert->isHidden());
        QTRY_VERIFY(library->bookSheet() && library->bookSheet()->isVisible());
        QCOMPARE(library->bookSheet()->preparation()->book().id, horlaID);
        QVERIFY(!app->library()->importFailure());
        // Its own reader stays open over its sheet and comes forward; another
        // book's is closed and the sheet comes forward.
        QTRY_COMPARE(
            AppTestSupport::visibleDialog<ReaderView>() != nullptr, reading == QStringLiteral("Le Horla"));
        QWidget *shown
            = reading == QStringLiteral("Le Horla") ? static_cast<QWidget *>(reader) : library->bookSheet();
        QTRY_COMPARE(QGuiApplication::focusWindow(), shown->windowHandle());
    }

    // A file opened from the desktop while Lirabel is still being built (a
    // double click that starts it twice): the second start finds the first
    // one's name at once, hands the file over and ends; the first opens it
    // once its window is there.
    void aStartWhileTheFirstIsBeingBuiltHandsItsFileOver()
    {
        InstanceClaim first({}, StoragePaths::applicationSupportRoot());
        QCOMPARE(first.outcome(), InstanceClaim::Outcome::first);
        const QString horla = bookFile(QStringLiteral("horla.pdf"), QStringLiteral("Le Horla"));
        QProcess second;
        second.setProgram(qEnvironmentVariable("LIRABEL_EXECUTABLE"));
        second.setArguments({ horla });
        second.start();
        QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));

        QVERIFY(startApp());
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
            second.readAllStandardError().constData());
        first.instance().setReceiver([this](const QStringList &paths) { window->openFromDesktop(paths); });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, 30000);
        QCOMPARE(app->localLibrary()->books().first().title, QStringLiteral("Le Horla"));
    }

    // The first Lirabel does not answer (busy for a while): a second start
    // waits its time, says so, and starts nothing. Its file is not opened
    // either once the first answers again: the start said it was not.
    void aStartWhileTheFirstDoesNotAnswerSaysSo()
    {
        InstanceClaim first({}, StoragePaths::applicationSupportRoot());
        QCOMPARE(first.outcome(), InstanceClaim::Outcome::first);
        QVERIFY(startApp());
        QList<QStringList> handed;
        first.instance().setReceiver([this, &handed](const QStringList &paths) {
            handed.append(paths);
            window->openFromDesktop(paths);
        });
        const QString horla = bookFile(QStringLiteral("horla.pdf"), QStringLiteral("Le Horla"));
        {
            // Made on the first one's thread, which waits for it: the first cannot answer.
            const InstanceClaim second({ horla }, StoragePaths::applicationSupportRoot(),
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")),
                std::chrono::milliseconds(1500));
            QCOMPARE(second.outcome(), InstanceClaim::Outcome::refused);
            QCOMPARE(second.refusal(),
                QStringLiteral(
                    "Lirabel est déjà ouvert, mais ne répond pas\u00a0: il n'a pas pu prendre ce qui "
                    "lui était demandé. Attends qu'il réponde, ou ferme-le, puis réessaie."));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        // The first answers again: a later start (no file, the window
        // forward) is taken, after what the refused one asked.
        QVERIFY(openFromASecondStart({}));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(handed, QList<QStringList> { QStringList {} });
        QVERIFY(drainWorkers());
        QVERIFY(app->localLibrary()->books().isEmpty());
        // The library is still the first one's alone.
        QVERIFY(!LibraryLock::take(StoragePaths::applicationSupportRoot()));
    }

    // A Lirabel of the same user in another session (another session bus):
    // the library's lock refuses a second one on the same files.
    void aSecondLibraryOnTheSameFilesIsRefused()
    {
        InstanceClaim first({}, StoragePaths::applicationSupportRoot());
        QCOMPARE(first.outcome(), InstanceClaim::Outcome::first);
        QVERIFY(startApp());
        const InstanceClaim elsewhere(
            {}, StoragePaths::applicationSupportRoot(), QDBusConnection(QStringLiteral("aucune")));
        QCOMPARE(elsewhere.outcome(), InstanceClaim::Outcome::refused);
        QVERIFY2(
            elsewhere.refusal().contains(QDir::toNativeSeparators(StoragePaths::applicationSupportRoot())),
            qPrintable(elsewhere.refusal()));
    }

    // A new file opened from the desktop shows its card while it is copied,
    // and becomes a book of the library once whole.
    void newFileShowsItsCardAndBecomesABook()
    {
        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("Bureau/gros.pdf"));
        TestPdfs::writeFile(path,
            TestPdfs::rawPdf(
                { TestPdfs::RawPage { { QStringLiteral("Une page") }, {} } }, QStringLiteral("Gros livre"))
                + QByteArray(qint64(32) << 20, ' '));
        LibraryGridModel *grid = window->libraryView()->gridModel();
        auto *count = window->libraryView()->findChild<QLabel *>(QStringLiteral("countLine"));
        QVERIFY(count);
        // The library is empty when the file comes.
        auto *noBook = window->libraryView()->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        QVERIFY(noBook && noBook->isVisible());
        bool noBookWhileImporting = false;
        bool cardWhileImporting = false;
        QStringList countsWhileImporting; // the count line's texts while the card shows
        const QObject watching; // the watch ends with this slot
        // After the library's own reading of the change: it was connected first.
        connect(app->library(), &UnifiedLibrary::contentChanged, &watching, [&] {
            noBookWhileImporting = noBookWhileImporting || noBook->isVisible();
            if (grid->rowCount() == 1 && grid->isImporting(0)
                && grid->book(0).title == QStringLiteral("Gros livre")
                && app->localLibrary()->books().isEmpty()) {
                cardWhileImporting = true;
                if (!count->isHidden())
                    countsWhileImporting.append(count->text());
            }
        });
        window->openFromDesktop({ path });
        // Never "no book on the device" while its card is on its way.
        QVERIFY(!noBook->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, 30000);
        QVERIFY(cardWhileImporting);
        QVERIFY(!noBookWhileImporting);
        // The card is no book of the library until it is whole.
        QCOMPARE(countsWhileImporting, QStringList());
        QTRY_COMPARE(count->text(), QStringLiteral("1 livre sur l'appareil"));
        QCOMPARE(grid->rowCount(), 1);
        QVERIFY(!grid->isImporting(0));
        QCOMPARE(grid->book(0).title, QStringLiteral("Gros livre"));
        QVERIFY(!grid->index(0).data(LibraryGridModel::ImportProgressRole).isValid());
    }
};

LIRABEL_TEST(JourneyOpenedFromTheDesktopTests);
#include "tst_JourneyOpenedFromTheDesktop.moc"
