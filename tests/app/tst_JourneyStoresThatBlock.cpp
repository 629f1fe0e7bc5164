#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestRegistry.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO in a store's place, and a watch beside it: whoever opens the FIFO
// to read waits for a writer, so the watch plays one (it opens the other
// end, which only succeeds while a reader waits, and closes it at once).
// The test then goes on and counts how often someone was stuck there.
class WatchedFifo
{
public:
    explicit WatchedFifo(const QString &path)
        : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_watch = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++m_blockedReaders;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~WatchedFifo()
    {
        m_stop = true;
        m_watch.join();
    }
    bool made() const { return m_made; }
    int blockedReaders() const { return m_blockedReaders; }
    bool stillThere() const
    {
        struct stat status {
        };
        return ::lstat(m_path.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_blockedReaders { 0 };
    std::thread m_watch;
};

const QString audiobookTitle = QStringLiteral("Contes du soir");

} // namespace

using AppTestSupport::visibleDialog;

// A store's file replaced by something that is not a regular file (here a
// FIFO, which blocks whoever opens it to read): Lirabel never waits on it. It
// starts, plays and closes as usual, leaves the thing in place and says in
// French, as for any unreadable file, which data could not be read.
class StoresThatBlockJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void aFifoInPlaceOfTheSettingsHoldsNothingUp()
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Lirabel/Lirabel.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        WatchedFifo fifo(path);
        QVERIFY(fifo.made());

        AppTestSupport::StartOptions standardDefaults;
        standardDefaults.defaultsFile.clear();
        QVERIFY(startApp(std::move(standardDefaults)));
        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Réglages")) && text.contains(QDir::toNativeSeparators(path)),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ce n'est pas un fichier ordinaire")), qPrintable(text));

        // A change is kept for the run and written nowhere.
        app->settings()->setTranslationLanguage(QStringLiteral("es"));
        QCOMPARE(app->settings()->translationLanguage(), QStringLiteral("es"));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }

    void aFifoInPlaceOfAnAudiobooksTrackListHoldsNothingUp()
    {
        QVERIFY2(AudioFixtures::available(), "ffmpeg makes the audiobook");
        const QString folder = env->path(audiobookTitle);
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 2; ++i) {
            AudioFixtures::Recipe recipe;
            recipe.seconds = 4;
            recipe.tags = { { QStringLiteral("title"), QStringLiteral("Chapitre %1").arg(i + 1) },
                { QStringLiteral("album"), audiobookTitle } };
            const QString error
                = AudioFixtures::make(QDir(folder).filePath(QStringLiteral("0%1.mp3").arg(i + 1)), recipe);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QVERIFY(startApp());
        window->openFiles({ folder });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, 30000);

        // The library's copy of the track list becomes a FIFO.
        QDirIterator found(StoragePaths::applicationSupportRoot(), { QStringLiteral("tracks.json") },
            QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(found.hasNext());
        const QString trackList = found.next();
        QVERIFY(QFile::remove(trackList));
        WatchedFifo fifo(trackList);
        QVERIFY(fifo.made());

        LibraryView *library = window->libraryView();
        QTRY_COMPARE(library->gridModel()->rowCount(), 1);
        library->select(library->gridModel()->book(0));
        BookDetailView *sheet = library->bookSheet();
        QVERIFY(sheet);
        QPushButton *listen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((listen = sheet->findChild<QPushButton *>(QStringLiteral("open")))
                && listen->isVisible() && listen->text() == QStringLiteral("Écouter"),
            30000);
        listen->click();
        // The player opens on the audio files themselves.
        AudiobookView *player = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((player = visibleDialog<AudiobookView>()) && player->page() == 2, 30000);
        QCOMPARE(player->playback()->segments().size(), 2);
        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Chapitres du livre audio"))
                && text.contains(QDir::toNativeSeparators(trackList)),
            qPrintable(text));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }
};

LIRABEL_TEST(StoresThatBlockJourneyTests);

#include "tst_JourneyStoresThatBlock.moc"
