/*
 * Puts a narration driver between a fake translator and a source that writes down what it is told,
 * then compares the written events with the exact list expected. A test fills the pending texts,
 * calls pendingChanged() and waits while the answers come back through the event loop. The number
 * at the end of an event is the request the driver was working for, which is how the tests tell a
 * current answer from a stale one. Tests that expect silence drain the workers first, since an
 * answer still under way would make them pass by luck.
 */
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/translation/NarrationTranslationDriver.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QtTest>

namespace {
// Records what the driver hands back.
class RecordingSource : public PendingTranslationSource
{
public:
    // A test raises this to make the batch under way stale, as a page with new contents would.
    int requestID = 1;
    QList<PendingTranslation> pending;
    QString target = QStringLiteral("es");
    QStringList events;
    // Called inside the driver's own store call, so a test can change the source in the middle of
    // a batch.
    std::function<void()> afterStore;

    int translationRequestID() const override { return requestID; }
    QList<PendingTranslation> pendingTranslations() const override { return pending; }
    QString translationTarget() const override { return target; }
    void storeTranslation(const QString &translation, int id, int forRequest) override
    {
        // storeTranslation("es:b", 5, 1) is written as "store 5 es:b #1".
        events << QStringLiteral("store %1 %2 #%3").arg(id).arg(translation).arg(forRequest);
        if (afterStore)
            afterStore();
    }
    void finishBatch(int forRequest) override { events << QStringLiteral("finish #%1").arg(forRequest); }
    void failBatch(const QString &message, int forRequest) override
    {
        events << QStringLiteral("fail %1 #%2").arg(message).arg(forRequest);
    }
};
} // namespace

class NarrationTranslationDriverTests : public QObject
{
    Q_OBJECT
private slots:
    void identifiers_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        // An empty optional means the identifier is refused.
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("plain") << std::optional<QString>("7") << std::optional<int>(7);
        QTest::newRow("plus") << std::optional<QString>("+7") << std::optional<int>(7);
        QTest::newRow("minus") << std::optional<QString>("-3") << std::optional<int>(-3);
        QTest::newRow("letter before") << std::optional<QString>("x7") << std::optional<int>();
        QTest::newRow("blank before") << std::optional<QString>(" 7") << std::optional<int>();
        QTest::newRow("blank after") << std::optional<QString>("7 ") << std::optional<int>();
        QTest::newRow("line break after") << std::optional<QString>("7\n") << std::optional<int>();
        QTest::newRow("empty") << std::optional<QString>("") << std::optional<int>();
        QTest::newRow("missing") << std::optional<QString>() << std::optional<int>();
        QTest::newRow("sign alone") << std::optional<QString>("-") << std::optional<int>();
        // One above the largest int: it must be refused, not wrapped to a negative id. The next
        // row is the last value that fits.
        QTest::newRow("too large") << std::optional<QString>("2147483648") << std::optional<int>();
        QTest::newRow("largest") << std::optional<QString>("2147483647") << std::optional<int>(2147483647);
        // A digit to Unicode but not an ASCII one, so a test such as QChar::isDigit() would
        // wrongly let it through.
        QTest::newRow("arabic-indic digits") << std::optional<QString>(QString::fromUtf8("٧")) << std::optional<int>();
    }
    void identifiers()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(NarrationTranslationDriver::parseIdentifier(identifier), expected);
    }

    void pendingTextsGoAsOneBatchAndComeBackByIndex()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        // With the answers reversed and ids 3 and 5 that differ from the positions 0 and 1,
        // pairing by order of arrival would store "es:b" under 3 and fail here.
        translator->setReversedOrder(true);
        RecordingSource source;
        source.pending = {{3, "a"}, {5, "b"}};
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        QTRY_COMPARE(source.events, (QStringList{"store 5 es:b #1", "store 3 es:a #1", "finish #1"}));
        QCOMPARE(translator->batchCalls(), (QList<QStringList>{{"a", "b"}}));
        // The driver names no source language, only the target. The configuration is still there
        // once the batch has ended.
        QCOMPARE(driver.runner().configuration()->source, std::nullopt);
        QCOMPARE(driver.runner().configuration()->target, QStringLiteral("es"));
    }

    void emptyListRunsNothing()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        RecordingSource source;
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        // No configuration means no run at all, so not even a "finish" reaches the source.
        QVERIFY(!driver.runner().configuration());
        QVERIFY(drainWorkers());
        QVERIFY(translator->batchCalls().isEmpty());
        QVERIFY(source.events.isEmpty());
    }

    void malformedIdentifiersAreSkipped()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        // Of the three answers, "0" keeps its identifier, "1" comes back unreadable and "2" comes
        // back without one. The two bad ones are dropped without failing the batch, which still
        // ends with "finish".
        translator->setIdentifierRewrite([](const std::optional<QString> &id) -> std::optional<QString> {
            if (id == QStringLiteral("1"))
                return QStringLiteral("x1");
            if (id == QStringLiteral("2"))
                return std::nullopt;
            return id;
        });
        RecordingSource source;
        source.pending = {{0, "a"}, {1, "b"}, {2, "c"}};
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        QTRY_COMPARE(source.events, (QStringList{"store 0 es:a #1", "finish #1"}));
    }

    void staleRequestEndsTheBatchWithoutFurtherCalls()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        RecordingSource source;
        source.pending = {{0, "a"}, {1, "b"}, {2, "c"}};
        // The first store moves the source on to request 2 while the driver still works for
        // request 1. The answers for "b" and "c" are then stale, and so is the end of the batch:
        // no "finish #1" may follow.
        source.afterStore = [&source] { source.requestID = 2; };
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        QTRY_COMPARE(source.events.size(), 1);
        QVERIFY(drainWorkers()); // the batch's other answers have come back
        QCOMPARE(source.events, (QStringList{"store 0 es:a #1"}));
        QCOMPARE(translator->batchCalls().size(), 1);
    }

    void sessionErrorIsReportedWithItsMessage()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        // "a" is answered before "b" fails, so its translation stays stored, and "fail" takes the
        // place of "finish".
        translator->setFailure("b", "Moteur en panne");
        RecordingSource source;
        source.pending = {{0, "a"}, {1, "b"}};
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        QTRY_COMPARE(source.events, (QStringList{"store 0 es:a #1", "fail Moteur en panne #1"}));
    }

    void newPendingReRunsAndClearedPendingDropsLateAnswers()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        RecordingSource source;
        source.pending = {{0, "a"}};
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        // One store and one finish: the first batch is over before the source changes.
        QTRY_COMPARE(source.events.size(), 2);

        // The id and the list change together before the driver is told, so the new events carry
        // #2.
        source.requestID = 2;
        source.pending = {{24, "y"}};
        driver.pendingChanged();
        QTRY_COMPARE(source.events.size(), 4);
        QCOMPARE(source.events.mid(2), (QStringList{"store 24 es:y #2", "finish #2"}));
        driver.pendingChanged(); // same ids: nothing new
        QVERIFY(drainWorkers());
        QCOMPARE(translator->batchCalls().size(), 2);
        QCOMPARE(source.events.size(), 4);

        // From here the translator keeps its answers back, which leaves time to clear the list
        // while a batch is open.
        translator->hold();
        source.requestID = 3;
        source.pending = {{48, "z"}};
        driver.pendingChanged();
        // Waits until the batch has reached the translator. Cleared earlier, the list might never
        // be sent and there would be no late answer to drop.
        QTRY_COMPARE(translator->batchCalls().size(), 3);
        source.pending = {};
        driver.pendingChanged();
        QVERIFY(!driver.runner().configuration());
        translator->release();
        QVERIFY(drainWorkers()); // the dropped batch's late answer has come back
        // Still the four events of the first two batches: neither a store nor a finish came for
        // request 3.
        QCOMPARE(source.events.size(), 4);
    }

    void changedTargetReplacesTheConfiguration()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        RecordingSource source;
        source.pending = {{0, "a"}};
        NarrationTranslationDriver driver(&source, translator);
        driver.pendingChanged();
        QTRY_COMPARE(source.events.size(), 2);
        // Target, id and list all change before the single call to pendingChanged(), so one batch
        // runs, into German, and none of "b" goes into Spanish.
        source.requestID = 2;
        source.target = "de";
        source.pending = {{1, "b"}};
        driver.pendingChanged();
        QTRY_COMPARE(source.events.size(), 4);
        QCOMPARE(driver.runner().configuration()->target, QStringLiteral("de"));
        QCOMPARE(translator->targets(), (QStringList{"es", "de"}));
        QCOMPARE(source.events.at(2), QStringLiteral("store 1 de:b #2"));
    }
};
LIRABEL_TEST(NarrationTranslationDriverTests);

#include "tst_NarrationTranslationDriver.moc"
