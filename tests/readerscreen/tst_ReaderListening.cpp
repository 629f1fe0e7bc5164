#include "ReaderScreenFixture.h"
#include "tests/support/TestRegistry.h"

#include <QtConcurrent>

namespace {

// A book of pages of three sentences each, gathered at once, whose page on
// screen the listener turns.
struct TurnedBook {
    int pageCount = 10;
    int pageOnScreen = 0;

    QList<NarrationSegment> from(int page, int limit) const
    {
        QList<NarrationSegment> segments;
        for (int p = std::max(page, 0); p < pageCount && segments.size() < limit; ++p) {
            for (int s = 0; s < 3 && segments.size() < limit; ++s) {
                NarrationSegment segment;
                segment.text = QStringLiteral("Sentence %1 of page %2.").arg(s).arg(p);
                segment.locator = QString::number(p);
                segments.append(segment);
            }
        }
        return segments;
    }

    PDFReaderView::NarrationSource source()
    {
        return [this](std::optional<int> fromPage, int limit) {
            return QtFuture::makeReadyFuture(from(fromPage.value_or(pageOnScreen), limit));
        };
    }
};

} // namespace

class ReaderListeningTests : public QObject
{
    Q_OBJECT

private slots:
    // The listener turns the page while the first sentences are gathered:
    // the rest of the book still follows them, wherever the page is when
    // the narration starts (it is brought back only once its sentence is marked).
    void theRestFollowsTheFirstWindowWhereverThePageWent_data()
    {
        QTest::addColumn<int>("turnedTo");
        QTest::newRow("not turned") << 0;
        QTest::newRow("within the first sentences") << 5;
        QTest::newRow("past the first sentences") << 9;
    }
    void theRestFollowsTheFirstWindowWhereverThePageWent()
    {
        QFETCH(int, turnedTo);
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(1));
        ReaderListening listening(f.file, f.locations.get(), f.settings.get(), f.translator.get(), f.cache);
        listening.setNarratorFactory([](const QList<NarrationSegment> &segments, const QString &) {
            return std::make_unique<FakeNarrator>(segments);
        });
        TurnedBook book;
        listening.start(book.source(), ReaderNarration::Language::original);
        book.pageOnScreen = turnedTo;
        QTRY_VERIFY(listening.narration());
        QCOMPARE(listening.narration()->segments().first().text, QStringLiteral("Sentence 0 of page 0."));
        QTRY_COMPARE(listening.narration()->segments().size(), 30);
        QCOMPARE(listening.narration()->segments().last().text, QStringLiteral("Sentence 2 of page 9."));
        auto *narrator = qobject_cast<FakeNarrator *>(listening.player()->narrator());
        QVERIFY(narrator);
        QCOMPARE(narrator->segments().size(), 30);
    }
};

LIRABEL_TEST(ReaderListeningTests);
#include "tst_ReaderListening.moc"
