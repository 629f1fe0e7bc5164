#include "LirabelUI/core/ServerPlace.h"
#include "LirabelUI/core/ThisComputer.h"
#include "tests/support/TestRegistry.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Each computer has a name of its own on the servers, made once and kept in
// its settings: two computers of one host name ("debian") never take each
// other's records for their own.
class ThisComputerTests : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    ThisComputer kept(const QString &file, const std::optional<QString> &former = std::nullopt)
    {
        QSettings settings(folder.filePath(file), QSettings::IniFormat);
        return ThisComputer::keptIn(settings, QStringLiteral("debian"), former);
    }

private slots:
    void aNameOfItsOwnIsMadeOnceAndKept()
    {
        const ThisComputer first = kept("premier.ini");
        QVERIFY2(QRegularExpression(QStringLiteral("\\Adebian \u00b7 [0-9a-f]{4}\\z"))
                     .match(first.deviceName)
                     .hasMatch(),
            qPrintable(first.deviceName));
        QVERIFY(!first.formerName);
        // The next start reads it back.
        QCOMPARE(kept("premier.ini").deviceName, first.deviceName);
        // Computers of the same host name: names of their own.
        const QString second = kept("second.ini").deviceName;
        const QString third = kept("troisième.ini").deviceName;
        QVERIFY2(second != first.deviceName || third != first.deviceName,
            qPrintable(first.deviceName + " " + second + " " + third));
    }

    // A computer that sent places under its host name before it had a name
    // of its own still knows those records for its own, and only those: a
    // record under the host name read since is another computer's.
    void itsRecordsFromBeforeStayItsOwn()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
        const ThisComputer computer = kept("avant.ini", QStringLiteral("debian"));
        QVERIFY(computer.formerName);
        QCOMPARE(kept("avant.ini").formerName, computer.formerName);
        const auto record = [](const QString &device, const QDateTime &readAt) {
            return ServerPlace { ReadingLocation { QStringLiteral("3"), 0.5, readAt }, device };
        };
        QVERIFY(computer.wrote(record(computer.deviceName, before.addDays(2))));
        QVERIFY(computer.wrote(record(QStringLiteral("debian"), before)));
        QVERIFY(computer.wroteBeforeItsName(record(QStringLiteral("debian"), before)));
        QVERIFY(!computer.wrote(record(QStringLiteral("debian"), before.addDays(1))));
        QVERIFY(!computer.wroteBeforeItsName(record(computer.deviceName, before)));
        QVERIFY(!computer.wrote(record(QStringLiteral("debian \u00b7 0000"), before)));
    }
};

LIRABEL_TEST(ThisComputerTests);
#include "tst_ThisComputer.moc"
