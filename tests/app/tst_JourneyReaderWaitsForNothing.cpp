#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelPlatform/power/SleepSignal.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/stats/ReadingClock.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/UnansweredKeyring.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <future>
#include <memory>
#include <utility>

namespace {

bool offersTheWholeBook(TranslationPane *pane)
{
    auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
    if (!actions || !actions->menu())
        return false;
    for (QAction *action : actions->menu()->actions()) {
        if (action->text() == QStringLiteral("Traduire tout le livre") && action->isVisible())
            return true;
    }
    return false;
}

// A disk that takes the places' writer (FileWriteQueue) until released,
// as a write that takes its time does; released at the latest when it goes.
class HeldDisk
{
public:
    explicit HeldDisk(const QString &path)
    {
        const std::shared_future<void> released = m_release.get_future().share();
        FileWriteQueue::shared().submit(path, [released] { released.wait(); });
    }
    ~HeldDisk() { release(); }
    HeldDisk(const HeldDisk &) = delete;
    HeldDisk &operator=(const HeldDisk &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

} // namespace

// The reader never waits on the computer: a keyring that asks the user for
// its password leaves the reader working, pages turn while the disk is slow
// to take the place, and a sleep of the computer is not counted as reading
// time.
class JourneyReaderWaitsForNothingTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<LoopbackModelServer> model;

    ReaderView *openBook(AppTestSupport::StartOptions options = {})
    {
        return startApp(std::move(options))
            ? AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Veille.pdf")),
                { QStringLiteral("Une page lue avant la veille.") }, QStringLiteral("Veille"))
            : nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        const bool left = leaveHome();
        model.reset();
        QVERIFY(left);
    }

    void bilingualOpensWhileTheKeyringAsksForItsPassword()
    {
        model = std::make_unique<LoopbackModelServer>();
        AppTestSupport::StartOptions options;
        options.settings = [this](AppSettings *settings) {
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(model->baseURL().toString());
            settings->setLlmModel(QStringLiteral("test-model"));
        };
        ReaderView *reader = openBook(std::move(options));
        QVERIFY(reader);

        const auto keyring = std::make_shared<UnansweredKeyring>(Keychain::backend());
        Keychain::ScopedBackend locked(keyring);
        QToolButton *bilingual
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue"));
        QVERIFY(bilingual);
        QTest::mouseClick(bilingual, Qt::LeftButton);
        QVERIFY(reader->showingBilingual());
        QTRY_VERIFY(keyring->reads() > 0);
        QVERIFY2(!keyring->readOnGuiThread(), "the window waited for the keyring");
        TranslationPane *pane = reader->translationPane();
        QVERIFY(pane && pane->isVisible());

        // Once the keyring answers, the language model's run is offered.
        keyring->answer();
        QTRY_VERIFY(offersTheWholeBook(pane));
    }

    // A disk slow to take the place: the pages turn at once under a burst of
    // keys, no key waits for the disk (the place is written by the places'
    // writer alone, which the disk holds meanwhile), and what is written
    // then is the last page.
    void pagesTurnWhileTheDiskHoldsThePlace()
    {
        ReaderView *reader = startApp()
            ? AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Lent.pdf")),
                  { QStringLiteral("Un."), QStringLiteral("Deux."), QStringLiteral("Trois."),
                      QStringLiteral("Quatre."), QStringLiteral("Cinq."), QStringLiteral("Six.") },
                  QStringLiteral("Lent"))
            : nullptr;
        QVERIFY(reader);
        PDFController *pdf = reader->pdfReader()->controller();
        PdfView *view = reader->pdfReader()->pdfView();
        const QDir positions(app->services().locations->root());
        const auto placeFiles = [&positions] {
            QHash<QString, QByteArray> files;
            for (const QString &name : positions.entryList({ QStringLiteral("*-PDF.json") }, QDir::Files)) {
                QFile file(positions.filePath(name));
                files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            return files;
        };
        QVERIFY(FileWriteQueue::shared().drain());
        const QHash<QString, QByteArray> before = placeFiles();

        HeldDisk disk(env->path(QStringLiteral("slow-disk")));
        for (int page = 1; page <= 5; ++page) {
            QTest::keyClick(view, Qt::Key_PageDown);
            QTRY_COMPARE(pdf->currentPage(), page);
        }
        QCOMPARE(placeFiles(), before);

        disk.release();
        QVERIFY(FileWriteQueue::shared().drain());
        const QHash<QString, QByteArray> after = placeFiles();
        QCOMPARE(after.size(), 1);
        const std::optional<ReadingLocation> place = ReadingLocation::fromJsonBytes(after.cbegin().value());
        QVERIFY(place);
        QCOMPARE(place->locator, QStringLiteral("5"));
    }

    void aSleepOfTheComputerIsNotReadingTime()
    {
        ReaderView *reader = openBook();
        QVERIFY(reader);
        QVERIFY(reader->clock());
        QTRY_VERIFY(reader->clock()->isRunning());

        // logind says the computer is about to sleep: the clock stops there,
        // so the time asleep is never credited, however short the sleep.
        app->sleepSignal()->deliver(true);
        QVERIFY(!reader->clock()->isRunning());
        QVERIFY(!reader->clock()->isTicking());
        app->sleepSignal()->deliver(false);
        QVERIFY(!reader->clock()->isRunning());
    }
};

LIRABEL_TEST(JourneyReaderWaitsForNothingTests);
#include "tst_JourneyReaderWaitsForNothing.moc"
