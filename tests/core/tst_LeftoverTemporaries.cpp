#include "LirabelUI/core/LeftoverTemporaries.h"
#include "tests/support/TestRegistry.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QtTest>

// What a whole-file write cut short leaves beside its file is known for what
// it is, and nothing else is.
class LeftoverTemporariesTests : public QObject
{
    Q_OBJECT

private slots:
    // A whole-file write that must replace a file puts its bytes under a
    // temporary name beside it first, the name Qt gives a temporary made
    // from the file's (QTemporaryFileName): killed there, it leaves that one.
    void qtsTemporaryNamesAreKnown()
    {
        QTemporaryDir folder;
        QTemporaryFile temporary(folder.filePath("unsent.json"));
        QVERIFY(temporary.open());
        const QString name = QFileInfo(temporary.fileName()).fileName();
        QVERIFY2(name.startsWith("unsent.json."), qPrintable(name));
        QVERIFY2(LeftoverTemporaries::isTemporaryName(name), qPrintable(name));
    }

    void namesOfOurFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("a position's") << "12-PDF.json.x9Y8z7" << true;
        QTest::newRow("the settings'") << "Lirabel.ini.a1b2c3" << true;
        QTest::newRow("a position") << "12-PDF.json" << false;
        QTest::newRow("a damaged file kept aside") << "12-PDF.json.corrupt-20260301-101010-123" << false;
        QTest::newRow("a book of six letters' format") << "-4.AbCdEf" << false;
        QTest::newRow("an audiobook's track") << "001.webm42" << false;
    }
    void namesOfOurFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(LeftoverTemporaries::isTemporaryName(name), temporary);
    }
};

LIRABEL_TEST(LeftoverTemporariesTests);
#include "tst_LeftoverTemporaries.moc"
