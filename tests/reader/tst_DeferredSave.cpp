/*
 * Checks that DeferredSave gathers several requests into one call of its callback, made later from
 * the event loop or at once by flush.
 */
#include "LirabelUI/reader/DeferredSave.h"
#include "tests/support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

class DeferredSaveTests : public QObject
{
    Q_OBJECT

private slots:
    void aBurstOfRequestsSavesOnceAfterIt()
    {
        int saves = 0;
        DeferredSave save([&] { ++saves; }, 0ms);
        for (int i = 0; i < 5; ++i)
            save.request();
        // Even a delay of 0 ms must wait for the event loop to run.
        QCOMPARE(saves, 0); // never inside the request
        QVERIFY(save.isPending());
        QTRY_COMPARE(saves, 1);
        QVERIFY(!save.isPending());
        QCoreApplication::processEvents();
        QCOMPARE(saves, 1);
    }

    void flushSavesWhatWaitsAndOnlyThat()
    {
        int saves = 0;
        // A day cannot run out during the test, so any save counted comes from flush.
        DeferredSave save([&] { ++saves; }, 24h);
        save.flush();
        QCOMPARE(saves, 0);
        save.request();
        save.request();
        save.flush();
        QCOMPARE(saves, 1);
        QVERIFY(!save.isPending());
        save.flush();
        QCOMPARE(saves, 1);
    }
};

LIRABEL_TEST(DeferredSaveTests);
#include "tst_DeferredSave.moc"
