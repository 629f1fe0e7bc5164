#include "LirabelUI/core/StoreNotices.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

// What the stores tell the user: a failure met again and again (a position
// file refused at every page turn) is told the first time only, whichever
// thread meets it, also once the window took the first telling.
class StoreNoticesTests : public QObject
{
    Q_OBJECT

private slots:
    void aNoticeIsToldOnceWhateverTheRepeats()
    {
        StoreNotices notices;
        QSignalSpy posted(&notices, &StoreNotices::posted);
        const QString refused
            = QStringLiteral("Position de lecture : le fichier « 8-PDF.json » n'a pas pu être lu.");
        StoreNotices::post(refused);
        QtConcurrent::run([&refused] { StoreNotices::post(refused); }).waitForFinished();
        StoreNotices::post(refused);
        QCOMPARE(notices.take(), QStringList { refused });

        StoreNotices::post(refused);
        const QString other
            = QStringLiteral("Signature : le fichier « signature.drawing » n'a pas pu être lu.");
        StoreNotices::post(other);
        QCOMPARE(notices.take(), QStringList { other });
        QTRY_COMPARE(posted.count(), 2);
    }
};
LIRABEL_TEST(StoreNoticesTests);

#include "tst_StoreNotices.moc"
