/*
 * Checks which place of a book stands when several computers have read it. Tables of dated places
 * go to PlaceConflict::decide, which answers with a verdict, and lists of server records go to
 * ServerPlace::latest, which picks one. The other slots write a place as location text and read it
 * back through ServerPlace::from. Places and records are built by small helpers from fixed dates,
 * so the results do not hang on the day the tests run.
 */
#include "LirabelUI/core/ServerPlace.h"
#include "tests/support/LocalTimeZone.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using CalibreKit::ReadingPosition;
using Verdict = PlaceConflict::Verdict;
using LocalState = PlaceConflict::LocalState;
// Test tables carry their values through Qt's meta-type system, so these types must be declared
// before a column or a QFETCH uses them.
Q_DECLARE_METATYPE(std::optional<ReadingLocation>)
Q_DECLARE_METATYPE(std::optional<ServerPlace>)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(LocalState)
Q_DECLARE_METATYPE(QList<ReadingPosition>)

namespace {
// Times on the server's clock.
const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// Both names begin with the same host name and differ only in their ending: a comparison of the
// host part alone would take one computer for the other.
const QString here = QStringLiteral("debian · 3f2a");
const QString there = QStringLiteral("debian · 77c1");
// The host name both computers share, under which this one wrote until it
// got a name of its own, on Monday at noon.
const QString hostName = QStringLiteral("debian");
const QDateTime named = monday.addSecs(3 * 3600);

// Both names are overwritten, so the machine running the tests does not decide which records count
// as its own.
ThisComputer hereComputer()
{
    ThisComputer computer = ThisComputer::host();
    computer.deviceName = here;
    computer.formerName = ThisComputer::FormerName { hostName, named };
    return computer;
}

// The fraction is the same for every place, so only the locator and the date can make a
// difference.
ReadingLocation place(const QString &locator, const QDateTime &readAt)
{
    return ReadingLocation { locator, 0.5, readAt };
}

// The date given here is that of the reading; stored() below takes the moment of storage instead.
ServerPlace record(const QString &locator, const QDateTime &readAt, const QString &device)
{
    return ServerPlace { place(locator, readAt), device };
}

// A record as calibre-server lists it: the location text and when it stored it.
ReadingPosition stored(const QString &device, const QString &cfi, const QDateTime &storedAt)
{
    ReadingPosition position;
    position.device = device;
    position.cfi = cfi;
    position.posFrac = 0.5;
    // Seconds with a fraction: dividing by 1000.0 rather than 1000 keeps the milliseconds.
    position.epoch = storedAt.toMSecsSinceEpoch() / 1000.0;
    return position;
}
} // namespace

// Which of two computers' places of a book stands: the later reading, both
// dated on the server's clock, whatever order the server keeps its records in.
class PlaceConflictTests : public QObject
{
    Q_OBJECT

private slots:
    // The place here, when there is one, is "5" read on Monday at 09:00. Most rows move the
    // server's reading a minute to either side of it, so that neighbouring rows differ in one
    // thing: the date, the device or the local state.
    void theLaterReadingWins_data()
    {
        QTest::addColumn<std::optional<ReadingLocation>>("local");
        QTest::addColumn<std::optional<ServerPlace>>("server");
        QTest::addColumn<LocalState>("state");
        QTest::addColumn<Verdict>("verdict");
        const auto local = std::optional(place("5", monday));
        // As the rows below use them, the first flag says that the place here is not sent yet, the
        // second that pages were turned here.
        const LocalState owed { true, false };
        const LocalState turned { false, true };
        QTest::newRow("nothing on the server")
            << local << std::optional<ServerPlace>() << LocalState {} << Verdict::localStands;
        QTest::newRow("no place here: the server's own record of this computer")
            << std::optional<ReadingLocation>() << std::optional(record("7", monday, here)) << LocalState {}
            << Verdict::adoptServer;
        // Thirty days old and still adopted: age counts only against another place.
        QTest::newRow("no place here: another computer's")
            << std::optional<ReadingLocation>() << std::optional(record("7", monday.addDays(-30), there))
            << LocalState {} << Verdict::adoptServer;
        // A later date alone changes nothing when the locator is the same.
        QTest::newRow("the same place") << local << std::optional(record("5", monday.addSecs(60), there))
                                        << LocalState {} << Verdict::same;
        QTest::newRow("this very reading") << local << std::optional(record("5", monday, here)) << LocalState {}
                                            << Verdict::same;
        // Another reading may lie between the two: this later one still goes to the server.
        QTest::newRow("the same page, read earlier on another computer")
            << local << std::optional(record("5", monday.addSecs(-60), there)) << LocalState {}
            << Verdict::localStands;
        QTest::newRow("the same page, read earlier on this computer")
            << local << std::optional(record("5", monday.addSecs(-60), here)) << LocalState {}
            << Verdict::localStands;
        QTest::newRow("read later on another computer")
            << local << std::optional(record("9", monday.addSecs(60), there)) << LocalState {}
            << Verdict::adoptServer;
        QTest::newRow("read earlier on another computer")
            << local << std::optional(record("9", monday.addSecs(-60), there)) << LocalState {}
            << Verdict::localStands;
        // A tie keeps the place here: the server's reading must be strictly later to be adopted.
        QTest::newRow("read at the same moment")
            << local << std::optional(record("9", monday, there)) << LocalState {} << Verdict::localStands;
        // Its file could not be written, so the server got a later page.
        QTest::newRow("this computer's own record, read later")
            << local << std::optional(record("9", monday.addSecs(60), here)) << LocalState {}
            << Verdict::adoptServer;
        // This row and the next differ only in the device. An unsent place here outweighs this
        // computer's own record, even one dated later, but not a later reading made elsewhere.
        QTest::newRow("this computer's own record, dated later, its place here not sent yet")
            << local << std::optional(record("9", monday.addSecs(60), here)) << owed << Verdict::localStands;
        QTest::newRow("read later on another computer, its place here not sent yet")
            << local << std::optional(record("9", monday.addSecs(60), there)) << owed << Verdict::adoptServer;
        QTest::newRow("this computer's own record, read earlier")
            << local << std::optional(record("9", monday.addSecs(-60), here)) << LocalState {}
            << Verdict::localStands;
        // Read at 09:01, before the computer got its name at 12:00. It is later than the place
        // here, yet it is not taken for another computer's reading.
        QTest::newRow("a record under the host name from before it had a name of its own")
            << local << std::optional(record("9", monday.addSecs(60), hostName)) << LocalState {}
            << Verdict::localStands;
        // Read at 12:01, a minute after the name was given, so the same host name now means
        // someone else's record.
        QTest::newRow("a record under the host name read since: another computer of that name")
            << local << std::optional(record("9", named.addSecs(60), hostName)) << LocalState {}
            << Verdict::adoptServer;
        // Without the turned pages this is "read later on another computer", which is adopted at
        // once. Here the page would move under the reader, so the place is only offered.
        QTest::newRow("read later elsewhere while pages were turned here")
            << local << std::optional(record("9", monday.addSecs(60), there)) << turned
            << Verdict::offerServer;
    }

    void theLaterReadingWins()
    {
        QFETCH(std::optional<ReadingLocation>, local);
        QFETCH(std::optional<ServerPlace>, server);
        QFETCH(LocalState, state);
        QFETCH(Verdict, verdict);
        QCOMPARE(PlaceConflict::decide(local, server, hereComputer(), state), verdict);
    }

    // The server lists one record per device, stored when each was sent: a
    // place read offline and sent later is still older than one read since.
    void theServersLatestIsTheLastOneRead_data()
    {
        QTest::addColumn<QList<ReadingPosition>>("records");
        QTest::addColumn<QString>("latest");
        // Read at 09:00 but stored a day later, while the other was read at 09:10 and stored one
        // second after. Going by storage would pick "5"; going by the reading picks "9".
        const ReadingPosition readFirstSentLast
            = stored(here, ServerPlace::locationText(place("5", monday)), monday.addDays(1));
        const ReadingPosition readLastSentFirst
            = stored(there, ServerPlace::locationText(place("9", monday.addSecs(600))), monday.addSecs(601));
        // Both orders are tried, so neither the first nor the last of the list can win by its
        // position.
        QTest::newRow("listed newest first") << QList { readLastSentFirst, readFirstSentLast } << "9";
        QTest::newRow("listed oldest first") << QList { readFirstSentLast, readLastSentFirst } << "9";
        // Another program's record says only when it was stored.
        const ReadingPosition plain = stored(QStringLiteral("liseuse"), "12", monday.addDays(2));
        // The storage time stands in for the missing reading time: two days after Monday is later
        // than 09:10 on Monday.
        QTest::newRow("a record without its reading's time, stored later")
            << QList { readLastSentFirst, plain, readFirstSentLast } << "12";
        // The newest record of all is passed over, because its location text is empty.
        QTest::newRow("a record without a place is no place")
            << QList { stored(there, QString(), monday.addDays(3)), readLastSentFirst } << "9";
    }

    void theServersLatestIsTheLastOneRead()
    {
        QFETCH(QList<ReadingPosition>, records);
        QFETCH(QString, latest);
        const auto found = ServerPlace::latest(records);
        // Leaves the slot when nothing was found, before the empty optional is used below.
        QVERIFY(found);
        QCOMPARE(found->location.locator, latest);
    }

    void theLocationTextCarriesTheReadingsTime()
    {
        // The 250 milliseconds would be lost if the text kept whole seconds only.
        const ReadingLocation read = place("42", monday.addMSecs(250));
        const QString text = ServerPlace::locationText(read);
        QVERIFY(text.startsWith(QStringLiteral("42")));
        // Stored a day after the reading, so a date taken from the storage time would not match.
        const auto back = ServerPlace::from(stored(there, text, monday.addDays(1)));
        QVERIFY(back);
        QCOMPARE(back->location.locator, QStringLiteral("42"));
        QCOMPARE(back->location.updatedAt, read.updatedAt);
        QCOMPARE(back->device, there);
    }

    // The reading's time is UTC: where the computer's clock skips an hour
    // in spring (Paris, 29 March 2026, 02:00 to 03:00), 02:30 UTC is still a
    // time, and the locator stays the locator.
    void theReadingsTimeIsReadAsUtc_data()
    {
        QTest::addColumn<QDateTime>("readAt");
        QTest::newRow("in the hour Paris skips")
            << QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 250), Qt::UTC);
        // On 25 October 2026 Paris sets its clocks back from 03:00 to 02:00, so a local 02:30
        // comes twice and does not name one moment.
        QTest::newRow("in the hour Paris lives twice")
            << QDateTime(QDate(2026, 10, 25), QTime(2, 30, 15, 250), Qt::UTC);
        QTest::newRow("an ordinary day") << monday.addMSecs(250);
    }

    void theReadingsTimeIsReadAsUtc()
    {
        QFETCH(QDateTime, readAt);
        // Must stand before the text is written and read. In Paris 02:30 UTC is 04:30 on the March
        // day and 03:30 on the October one, so a time taken as local would come back wrong.
        const LocalTimeZone paris("Europe/Paris");
        // 300 days after Monday is past every date in the table, so the storage time cannot pass
        // for the reading's.
        const auto back = ServerPlace::from(
            stored(there, ServerPlace::locationText(place("42", readAt)), monday.addDays(300)));
        QVERIFY(back);
        QCOMPARE(back->location.locator, QStringLiteral("42"));
        QCOMPARE(back->location.updatedAt, readAt);
    }
};

LIRABEL_TEST(PlaceConflictTests);
#include "tst_PlaceConflict.moc"
