#include "LirabelUI/core/ServerPositionMarks.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Record = ServerPositionMarks::Record;
Q_DECLARE_METATYPE(std::optional<Record>)
Q_DECLARE_METATYPE(std::optional<QString>)

// The rule of "newer" between computers: the server's latest record is a
// place read elsewhere unless it is the one this computer last met. No
// date of either computer takes part.
class ServerPositionMarksTests : public QObject
{
    Q_OBJECT

private slots:
    void aRecordIsNewUnlessItIsTheOneLastMet_data()
    {
        QTest::addColumn<Record>("server");
        QTest::addColumn<std::optional<Record>>("mark");
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<bool>("isNew");
        const Record serverAt20 { "salon", "20", 1000.0 };
        QTest::newRow("never met, nothing here")
            << serverAt20 << std::optional<Record>() << std::optional<QString>() << true;
        QTest::newRow("never met, the same place here")
            << serverAt20 << std::optional<Record>() << std::optional<QString>("20") << false;
        QTest::newRow("never met, another place here")
            << serverAt20 << std::optional<Record>() << std::optional<QString>("4") << true;
        QTest::newRow("what we pushed") << Record { "bureau", "20", 1000.0 }
                                        << std::optional<Record>(Record { "bureau", "20", std::nullopt })
                                        << std::optional<QString>("20") << false;
        QTest::newRow("our device name, another place since")
            << Record { "bureau", "6", 1200.0 }
            << std::optional<Record>(Record { "bureau", "20", std::nullopt }) << std::optional<QString>("20")
            << true;
        QTest::newRow("what we read back")
            << serverAt20 << std::optional<Record>(serverAt20) << std::optional<QString>("20") << false;
        QTest::newRow("the same place stored again later")
            << Record { "salon", "20", 1500.0 } << std::optional<Record>(serverAt20)
            << std::optional<QString>("20") << true;
        QTest::newRow("another device")
            << serverAt20 << std::optional<Record>(Record { "bureau", "20", std::nullopt })
            << std::optional<QString>("20") << true;
    }

    void aRecordIsNewUnlessItIsTheOneLastMet()
    {
        QFETCH(Record, server);
        QFETCH(std::optional<Record>, mark);
        QFETCH(std::optional<QString>, local);
        QFETCH(bool, isNew);
        QCOMPARE(ServerPositionMarks::isNewToUs(server, mark, local), isNew);
    }

    void marksOutliveTheProcess()
    {
        QTemporaryDir folder;
        const ServerPositionMarks::Key key { 7, "PDF" };
        ServerPositionMarks::inFolder(folder.path())->remember(key, Record { "salon", "20", 1000.5 });
        ServerPositionMarks::inFolder(folder.path())
            ->remember({ 8, "EPUB" }, Record { "bureau", "3", std::nullopt });
        const auto again = ServerPositionMarks::inFolder(folder.path());
        QCOMPARE(again->mark(key), std::optional<Record>(Record { "salon", "20", 1000.5 }));
        QCOMPARE(again->mark({ 8, "EPUB" }), std::optional<Record>(Record { "bureau", "3", std::nullopt }));
        QCOMPARE(again->mark({ 7, "EPUB" }), std::nullopt);
    }

    void aDamagedFileIsKeptAside()
    {
        QTemporaryDir folder;
        QFile file(QDir(folder.path()).filePath("server-marks.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(R"({"7-PDF": {"device": 3}})") > 0);
        file.close();
        const auto marks = ServerPositionMarks::inFolder(folder.path());
        QCOMPARE(marks->mark({ 7, "PDF" }), std::nullopt);
        QCOMPARE(QDir(folder.path()).entryList({ "server-marks.json.corrupt-*" }).size(), 1);
        marks->remember({ 7, "PDF" }, Record { "salon", "1", std::nullopt });
        QVERIFY(ServerPositionMarks::inFolder(folder.path())->mark({ 7, "PDF" }));
    }
};

LIRABEL_TEST(ServerPositionMarksTests);
#include "tst_ServerPositionMarks.moc"
