#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/AudiobookSummaryLabel.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/BookSheetText.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Two chapters of 30 and 45 minutes.
Audiobook twoChapters()
{
    Audiobook book;
    book.tracks = { { QStringLiteral("001.mp3"), QStringLiteral("Un"), 1800.0, std::nullopt },
        { QStringLiteral("002.mp3"), QStringLiteral("Deux"), 2700.0, std::nullopt } };
    return book;
}

// A loader held at a gate until the test opens it; counts started and finished reads.
struct GatedLoader {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);

    AudiobookSummaryLabel::Loader loader() const
    {
        return [gate = gate, started = started, finished = finished](const QString &folder) {
            ++*started;
            gate->acquire();
            auto book = Audiobook::load(folder);
            ++*finished;
            return book;
        };
    }
};

} // namespace

// The audiobook line of the book sheet is read off the GUI thread and lands
// only on a sheet that is still there.
class AudiobookSummaryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    QString folder;

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        folder = env->path(QStringLiteral("Livre audio"));
        QVERIFY(QDir().mkpath(folder));
        twoChapters().write(folder);
    }
    void cleanup()
    {
        QVERIFY(drainWorkers());
        env.reset();
    }

private:
    // The sheet of an on-device audiobook whose folder is ready.
    std::unique_ptr<BookDetailView> audiobookSheet()
    {
        LibraryBook book;
        book.id = -3;
        book.title = QStringLiteral("Le Tour du monde");
        book.formats = { QStringLiteral("AUDIOBOOK") };
        auto *preparation = new BookPreparation(
            book, std::nullopt, std::nullopt, BookFileStore(env->path("Books")), {}, folder, nullptr);
        auto sheet = std::make_unique<BookDetailView>(preparation, nullptr, std::function<void()> {});
        preparation->setParent(sheet.get());
        return sheet;
    }

private slots:
    void sheetShowsTheSummaryOnceRead()
    {
        const auto owned = audiobookSheet();
        BookDetailView &sheet = *owned;
        sheet.show();
        auto *listen = sheet.findChild<QPushButton *>(QStringLiteral("open"));
        QVERIFY(listen);
        QCOMPARE(listen->text(), QStringLiteral("Écouter"));
        QLabel *summary = nullptr;
        QTRY_VERIFY((summary = sheet.findChild<QLabel *>(QStringLiteral("audiobookSummary")))
            && summary->isVisible());
        QCOMPARE(summary->text(), BookSheetText::audiobookSummary(twoChapters()));
        QCOMPARE(summary->textFormat(), Qt::PlainText);
    }

    // The label is built at once while the folder is still being read; the
    // line appears when the read ends.
    void summaryArrivesAfterTheRead()
    {
        GatedLoader gated;
        QWidget sheet;
        auto *label = new AudiobookSummaryLabel(folder, &sheet, gated.loader());
        QSignalSpy shown(label, &AudiobookSummaryLabel::summaryShown);
        sheet.show();
        QVERIFY(label->isHidden());
        QVERIFY(label->text().isEmpty());
        gated.gate->release();
        QVERIFY(shown.wait(20000));
        QCOMPARE(label->text(), BookSheetText::audiobookSummary(twoChapters()));
        QVERIFY(label->isVisible());
    }

    // Closing the sheet while the folder is read: the read ends on its own,
    // its result reaches nothing (the sanitizers watch the late delivery).
    void closingTheSheetBeforeTheReadEndsIsHarmless()
    {
        GatedLoader gated;
        auto sheet = std::make_unique<QWidget>();
        new AudiobookSummaryLabel(folder, sheet.get(), gated.loader());
        sheet->show();
        QTRY_COMPARE_WITH_TIMEOUT(gated.started->load(), 1, 20000);
        sheet.reset();
        gated.gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(gated.finished->load(), 1, 20000);
        QVERIFY(drainWorkers());
    }

    // The same through the real sheet and the real read, closed at once.
    void bookSheetClosedAtOnce()
    {
        auto sheet = audiobookSheet();
        sheet->show();
        sheet->close();
        sheet.reset();
        QVERIFY(drainWorkers());
    }

    // A folder that holds no audiobook shows no line.
    void noAudiobookNoLine()
    {
        QWidget sheet;
        auto *label = new AudiobookSummaryLabel(env->path(QStringLiteral("vide")), &sheet);
        sheet.show();
        QVERIFY(drainWorkers());
        QVERIFY(label->isHidden());
    }
};

LIRABEL_TEST(AudiobookSummaryTests);

#include "tst_AudiobookSummary.moc"
