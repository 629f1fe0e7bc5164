/*
 * Tests the audiobook code in two classes: one for pure functions on names, locators and times,
 * the other for tracks and the folders they come from. In the second, the tests that need files
 * build them under one TestEnvironment shared by the whole class, so each uses a folder name of
 * its own. Loading a folder prefers the list in tracks.json and otherwise scans for audio files,
 * and both paths are compared with complete Audiobook values. An unknown duration, start or
 * progression is an empty optional, never zero, and the tests keep the two apart.
 */
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/library/Audiobook.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using Durations = QList<std::optional<double>>;
using Chapters = QList<Audiobook::EmbeddedChapter>;

// Title cleaning, the dash split, locators and progressions.
class AudiobookTextTests : public QObject
{
    Q_OBJECT

private slots:
    // Cleaning removes the audio extension, then a leading number with an optional track word and
    // the separators after it. The rows mark where that must stop.
    void cleanTrackTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("dash") << "01 - Intro.mp3"
                              << "Intro";
        QTest::newRow("track word") << "Track 05. Chapter Five.m4a"
                                    << "Chapter Five";
        // The track word is recognised in capitals and without a space before its number.
        QTest::newRow("upper track") << "TRACK01 Intro.mp3"
                                     << "Intro";
        QTest::newRow("piste") << "Piste 12: Le retour.mp3"
                               << "Le retour";
        QTest::newRow("low line") << "03_Le départ.flac"
                                  << "Le départ";
        // Removing the word and the number would leave nothing, so the name without its extension
        // is kept.
        QTest::newRow("only a number") << "Piste 3.mp3"
                                       << "Piste 3";
        QTest::newRow("year") << "1984.mp3"
                              << "1984";
        // A year at the start cannot be told from a track number and goes too, as long as some
        // text follows it.
        QTest::newRow("four digits") << "2001 A Space Odyssey.mp3"
                                     << "A Space Odyssey";
        // At most four digits are removed: 1234 goes and the 5 stays.
        QTest::newRow("five digits") << "12345 Titre.mp3"
                                     << "5 Titre";
        QTest::newRow("parenthesis") << "(01) Intro.mp3"
                                     << "(01) Intro";
        QTest::newRow("chapitre") << "Chapitre 1.mp3"
                                  << "Chapitre 1";
        // This name has no extension. What follows its last dot is " Dupont arrive", which must
        // not be cut off as if it were one.
        QTest::newRow("initial kept") << "01 - M. Dupont arrive"
                                      << "M. Dupont arrive";
    }

    void cleanTrackTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(Audiobook::cleanTrackTitle(name), title);
    }

    void splitAtDash_data()
    {
        // A null first part stands for no split; the second part then holds the whole trimmed
        // text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("hyphen") << "Veviza Raru - Les Misérables"
                                << "Veviza Raru"
                                << "Les Misérables";
        // Only the first dash separates, so the later ones stay in the second part.
        QTest::newRow("first only") << "A - B - C"
                                    << "A"
                                    << "B - C";
        QTest::newRow("em dash") << "Auteur — Titre"
                                 << "Auteur"
                                 << "Titre";
        // The kind of dash matters more than its place: the spaced hyphen is looked for first,
        // although the en dash stands earlier in the text.
        QTest::newRow("hyphen before en dash") << "A – B - C"
                                               << "A – B"
                                               << "C";
        // Nothing follows the dash, so there is no split and the dash remains in the text.
        QTest::newRow("empty second") << " Anne - " << QString() << "Anne -";
        QTest::newRow("leading dash") << "- Titre" << QString() << "- Titre";
        QTest::newRow("none") << "Les Misérables" << QString() << "Les Misérables";
    }

    void splitAtDash()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The slot has the same name as the free function and hides it inside the class, so the
        // leading colons are required.
        const DashSplit split = ::splitAtDash(text);
        QCOMPARE(split.first, first.isNull() ? std::nullopt : std::optional<QString>(first));
        QCOMPARE(split.second, second);
    }

    void locatorParsing_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("track");
        QTest::addColumn<double>("seconds");
        // The form is "audio:", the track index, an at sign and the seconds.
        QTest::newRow("whole") << "audio:3@125" << true << qint64(3) << 125.0;
        QTest::newRow("fraction") << "audio:3@12.5" << true << qint64(3) << 12.5;
        QTest::newRow("exponent") << "audio:2@1e2" << true << qint64(2) << 100.0;
        // Values out of range are brought back to zero and do not make the locator invalid, so a
        // damaged position still opens the book.
        QTest::newRow("negative track") << "audio:-1@10" << true << qint64(0) << 10.0;
        QTest::newRow("negative seconds") << "audio:2@-4" << true << qint64(2) << 0.0;
        // Both nan and inf parse as numbers, but neither is a usable time, so each becomes 0.
        QTest::newRow("nan") << "audio:2@nan" << true << qint64(2) << 0.0;
        QTest::newRow("infinity") << "audio:2@inf" << true << qint64(2) << 0.0;
        // The prefix must match in case as well.
        QTest::newRow("upper prefix") << "AUDIO:2@5" << false << qint64(0) << 0.0;
        QTest::newRow("letter track") << "audio:x@5" << false << qint64(0) << 0.0;
        QTest::newRow("page") << "12" << false << qint64(0) << 0.0;
        QTest::newRow("no seconds") << "audio:3@" << false << qint64(0) << 0.0;
        QTest::newRow("no track") << "audio:@5" << false << qint64(0) << 0.0;
        // The text after the first at sign is "12@5", which is not a number, so the whole locator
        // is refused.
        QTest::newRow("second at") << "audio:3@12@5" << false << qint64(0) << 0.0;
        QTest::newRow("space") << "audio: 3@5" << false << qint64(0) << 0.0;
    }

    void locatorParsing()
    {
        QFETCH(QString, locator);
        QFETCH(bool, valid);
        QFETCH(qint64, track);
        QFETCH(double, seconds);
        const std::optional<AudiobookPosition> position = AudiobookPosition::fromLocator(locator);
        QCOMPARE(position.has_value(), valid);
        // For a refused locator the optional is empty and must not be dereferenced; the track and
        // seconds of such rows are only fillers.
        if (valid) {
            QCOMPARE(position->track, track);
            QCOMPARE(position->seconds, seconds);
        }
    }

    void locatorWriting()
    {
        // The seconds are cut, not rounded: 125.9 gives 125.
        QCOMPARE(AudiobookPosition(2, 125.9).locator(), QStringLiteral("audio:2@125"));
        QCOMPARE(AudiobookPosition(0, 0.4).locator(), QStringLiteral("audio:0@0"));
        QCOMPARE(AudiobookPosition(-5, -1).locator(), QStringLiteral("audio:0@0"));
        QCOMPARE(AudiobookPosition(1, std::numeric_limits<double>::infinity()).locator(),
            QStringLiteral("audio:1@0"));
        // Writing and reading back therefore loses the fraction, and a position can come back up
        // to a second early.
        QCOMPARE(AudiobookPosition::fromLocator(AudiobookPosition(4, 99.99).locator())->seconds, 99.0);
        // Far beyond any real track, the writer still gives a number.
        QVERIFY(AudiobookPosition(0, 1e300).locator().startsWith(QStringLiteral("audio:0@")));
    }

    void locatorOfUnsetSecondsIsZero()
    {
        // The fields are public: a NaN set after construction must not reach the integer cast.
        AudiobookPosition position(3, 10);
        position.seconds = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(position.locator(), QStringLiteral("audio:3@0"));
    }

    void progression_data()
    {
        QTest::addColumn<qint64>("track");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<double>("expected"); // NaN: absent
        // QCOMPARE and == cannot find this marker again, since NaN differs from itself; the test
        // has to use std::isnan.
        const double absent = std::numeric_limits<double>::quiet_NaN();
        const Durations three { 100.0, 100.0, 200.0 };
        // The whole first track and 30 seconds of the second make 130 out of 400, which is 0.325.
        QTest::newRow("middle") << qint64(1) << 30.0 << three << 0.325;
        // The sum would be 1200 out of 400, so the result is capped at 1.
        QTest::newRow("beyond") << qint64(2) << 1000.0 << three << 1.0;
        QTest::newRow("index = count") << qint64(3) << 0.0 << three << absent;
        QTest::newRow("negative index") << qint64(-1) << 0.0 << three << absent;
        // One unknown duration leaves the total unknown, even when the position lies in a track
        // whose length is known.
        QTest::newRow("missing duration") << qint64(0) << 0.0 << Durations { 100.0, std::nullopt } << absent;
        // A total of zero would mean a division by zero, so no progression is given.
        QTest::newRow("zero total") << qint64(0) << 0.0 << Durations { 0.0, 0.0 } << absent;
        QTest::newRow("negative seconds") << qint64(0) << -50.0 << three << 0.0;
    }

    void progression()
    {
        QFETCH(qint64, track);
        QFETCH(double, seconds);
        QFETCH(Durations, durations);
        QFETCH(double, expected);
        const std::optional<double> result = Audiobook::progression(track, seconds, durations);
        if (std::isnan(expected)) {
            QCOMPARE(result, std::nullopt);
        } else {
            QVERIFY(result.has_value());
            // An absolute tolerance also works for an expected value of 0, where a relative
            // comparison is of no use.
            QVERIFY(qAbs(*result - expected) < 1e-12);
        }
    }

    void isAudioFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("audio");
        QTest::newRow("upper") << "Livre.M4B" << true;
        QTest::newRow("mixed") << "a.Mp3" << true;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("no extension") << "mp3" << false;
        // A name that is nothing but a dot and letters is a hidden file without an extension, not
        // an audio file.
        QTest::newRow("hidden name only") << ".mp3" << false;
    }

    void isAudioFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, audio);
        QCOMPARE(Audiobook::isAudioFile(name), audio);
    }
};

// Cutting files into tracks, the sidecar and the folder scan.
class AudiobookTracksTests : public QObject
{
    Q_OBJECT

    TestEnvironment env;

private slots:
    void chaptersBecomeSortedTracks()
    {
        // Each chapter is a title, a start and a duration in seconds. They are listed out of order
        // on purpose, with one missing title and one blank title.
        const Chapters chapters { { std::nullopt, 600, 60 }, { QStringLiteral("01 - Prologue"), 0, 300 },
            { QStringLiteral("   "), 300, 300 } };
        const QList<Audiobook::Track> tracks
            = Audiobook::tracksForFile(QStringLiteral("001.m4b"), QStringLiteral("Livre"), 660.0, chapters);
        QCOMPARE(tracks.size(), 3);
        // Chapter titles go through the same cleaning as file names, so "01 - Prologue" loses its
        // number.
        QCOMPARE(tracks[0], (Audiobook::Track { "001.m4b", "Prologue", 300.0, 0.0 }));
        // A chapter without a usable title takes the file's title and its place after sorting. The
        // one at 600 seconds is listed first but becomes number 3.
        QCOMPARE(tracks[1], (Audiobook::Track { "001.m4b", "Livre — 2", 300.0, 300.0 }));
        QCOMPARE(tracks[2], (Audiobook::Track { "001.m4b", "Livre — 3", 60.0, 600.0 }));
    }

    void fewerThanTwoValidChaptersGiveOneTrack_data()
    {
        QTest::addColumn<Chapters>("chapters");
        QTest::newRow("none") << Chapters {};
        QTest::newRow("one") << Chapters { { QStringLiteral("A"), 0, 10 } };
        // Only A counts here: B has no length, C starts before zero and D starts at NaN. One valid
        // chapter is not enough to cut the file.
        QTest::newRow("invalid ones")
            << Chapters { { QStringLiteral("A"), 0, 10 }, { QStringLiteral("B"), 10, 0 },
                   { QStringLiteral("C"), -1, 5 }, { QStringLiteral("D"), std::nan(""), 5 } };
    }

    void fewerThanTwoValidChaptersGiveOneTrack()
    {
        QFETCH(Chapters, chapters);
        const QList<Audiobook::Track> tracks = Audiobook::tracksForFile(
            QStringLiteral("002.mp3"), QStringLiteral("Suite"), std::nullopt, chapters);
        // The single track carries the title of the file, not that of its lone chapter, and has no
        // start because it covers the whole file.
        QCOMPARE(tracks, (QList<Audiobook::Track> { { "002.mp3", "Suite", std::nullopt, std::nullopt } }));
    }

    void narrationSegmentsCarryTrackPlaces()
    {
        // Both tracks lie in the same file, the second starting 100 seconds into it.
        const Audiobook book { { { "001.m4b", "Un", 100.0, 0.0 }, { "001.m4b", "Deux", 300.0, 100.0 } } };
        const QList<NarrationSegment> segments
            = book.narrationSegments(QStringLiteral("/livres/4.audiobook"));
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[1].text, QStringLiteral("Deux"));
        // The locator counts seconds from the start of the track, hence 0, while audioStart below
        // gives the place inside the file.
        QCOMPARE(segments[1].locator, QStringLiteral("audio:1@0"));
        // The segment begins after 100 of the 400 seconds in total.
        QCOMPARE(segments[1].progression, 0.25);
        QCOMPARE(segments[1].audioURL, QUrl::fromLocalFile("/livres/4.audiobook/001.m4b"));
        QCOMPARE(segments[1].duration, 300.0);
        QCOMPARE(segments[1].audioStart, 100.0);
        QCOMPARE(segments[1].voiceIdentifier, std::nullopt);
        QCOMPARE(segments[1].sourceRange, std::nullopt);
        Audiobook partial = book;
        // The first track starts at 0 whatever its length, yet it loses its progression too,
        // because the total is no longer known.
        partial.tracks[0].duration.reset();
        QCOMPARE(partial.narrationSegments(QStringLiteral("/x"))[0].progression, std::nullopt);
        QVERIFY(Audiobook {}.narrationSegments(QStringLiteral("/x")).isEmpty());
    }

    void totalDuration()
    {
        // A book without tracks has no total, which is not the same as a total of zero.
        QCOMPARE(Audiobook {}.totalDuration(), std::nullopt);
        Audiobook book { { { "a", "A", 10.0, std::nullopt }, { "b", "B", 20.5, std::nullopt } } };
        QCOMPARE(book.totalDuration(), 30.5);
        book.tracks[1].duration.reset();
        QCOMPARE(book.totalDuration(), std::nullopt);
    }

    void sidecarIsSortedAndLeavesOutAbsentValues()
    {
        const QString folder = env.path(QStringLiteral("written"));
        // The folder is created before write() is called, so the test does not rely on write() to
        // make it.
        QDir().mkpath(folder);
        const Audiobook book { { { "001.m4b", "Un", 12.5, 3.0 },
            { "002.mp3", "Deux", std::nullopt, std::nullopt } } };
        book.write(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("tracks.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains('\n')); // pretty-printed
        // indexOf finds the first occurrence, which is in the first track, the only one here with
        // all four values. The keys must come in alphabetical order.
        const qsizetype duration = text.indexOf("\"duration\"");
        QVERIFY(duration >= 0 && duration < text.indexOf("\"file\"")
            && text.indexOf("\"file\"") < text.indexOf("\"start\"")
            && text.indexOf("\"start\"") < text.indexOf("\"title\""));
        const QJsonObject root = QJsonDocument::fromJson(text).object();
        QCOMPARE(root.keys(), QStringList { QStringLiteral("tracks") });
        // Unknown values are left out of the object and not written as null.
        QCOMPARE(root.value("tracks").toArray().at(1).toObject().keys(), (QStringList { "file", "title" }));
        // Reading the folder back must give an equal value, absent fields included.
        QCOMPARE(Audiobook::load(folder), book);
    }

    void unusableSidecarFallsBackToScan_data()
    {
        QTest::addColumn<QByteArray>("sidecar");
        // Every sidecar in this table must be refused as a whole, after which the folder is
        // scanned.
        QTest::newRow("empty tracks") << QByteArray(R"({"tracks": []})");
        QTest::newRow("missing title") << QByteArray(R"({"tracks": [{"file": "01 - Un.mp3"}]})");
        // A duration written as text is not converted, and one bad field rejects the list.
        QTest::newRow("wrong type") << QByteArray(
            R"({"tracks": [{"file": "x.mp3", "title": "X", "duration": "1"}]})");
        QTest::newRow("not json") << QByteArray("{tracks");
        // A track must name a file directly in the book's folder. Accepting this path would let
        // the list point at files outside it.
        QTest::newRow("parent folder")
            << QByteArray(R"({"tracks": [{"file": "../../secret.mp3", "title": "X"}]})");
        QTest::newRow("sub folder") << QByteArray(R"({"tracks": [{"file": "CD1/01.mp3", "title": "X"}]})");
        QTest::newRow("dot dot") << QByteArray(R"({"tracks": [{"file": "..", "title": "X"}]})");
    }

    void unusableSidecarFallsBackToScan()
    {
        // The row's name is part of the path, so the files of one row cannot be found by another.
        const QString folder = env.path(QStringLiteral("fallback-%1").arg(QTest::currentDataTag()));
        // This is the file the scan should find. Its title "Un" can only come from cleaning the
        // name, since no row supplies it.
        writeTestFile(QDir(folder).filePath("01 - Un.mp3"), "a");
        QFETCH(QByteArray, sidecar);
        writeTestFile(QDir(folder).filePath("tracks.json"), sidecar);
        QCOMPARE(
            Audiobook::load(folder), (Audiobook { { { "01 - Un.mp3", "Un", std::nullopt, std::nullopt } } }));
    }

    // The library's own copies are numbered ("003.mp3"): without their
    // chapter list they read as the player names chapters, not "003".
    void numberedCopiesWithoutTheirListAreChapters()
    {
        const QString folder = env.path(QStringLiteral("numbered"));
        for (const char *name : { "001.mp3", "002.mp3", "003.m4a" })
            writeTestFile(QDir(folder).filePath(QString::fromUtf8(name)), "a");
        // The text is not valid JSON, so the titles have to come from the names.
        writeTestFile(QDir(folder).filePath("tracks.json"), "{tracks");
        QCOMPARE(Audiobook::load(folder),
            (Audiobook { { { "001.mp3", "Chapitre 1", std::nullopt, std::nullopt },
                { "002.mp3", "Chapitre 2", std::nullopt, std::nullopt },
                { "003.m4a", "Chapitre 3", std::nullopt, std::nullopt } } }));
    }

    void emptyFolderHasNoAudiobook()
    {
        const QString folder = env.path(QStringLiteral("empty"));
        // The list is empty and there is no audio file to scan, so load() gives no book at all
        // instead of one without tracks.
        writeTestFile(QDir(folder).filePath("tracks.json"), R"({"tracks": []})");
        QCOMPARE(Audiobook::load(folder), std::nullopt);
    }

    void sidecarTrackNeedNotExist()
    {
        const QString folder = env.path(QStringLiteral("ghost"));
        // No audio file is created here: load() takes the list at its word and does not check that
        // the files exist. The whole number 5 is read as 5.0.
        writeTestFile(QDir(folder).filePath("tracks.json"),
            R"({"tracks": [{"title": "G", "file": "gone.mp3", "start": 5}]})");
        QCOMPARE(Audiobook::load(folder), (Audiobook { { { "gone.mp3", "G", std::nullopt, 5.0 } } }));
    }

    void scanDescendsInNaturalOrderWithoutHiddenFiles()
    {
        const QString folder = env.path(QStringLiteral("scan"));
        // The names cover a two-digit number against a one-digit one, capitals in an extension, a
        // hidden file, a hidden folder and a file that is not audio.
        for (const char *name :
            { "CD10/01.mp3", "CD2/01.mp3", "CD2/.01.mp3", "10.mp3", "2.MP3", "notes.txt", ".hidden/3.mp3" })
            writeTestFile(QDir(folder).filePath(QString::fromUtf8(name)), "x");
        QStringList relative;
        for (const QString &path : Audiobook::audioFiles(folder))
            relative.append(QDir(folder).relativeFilePath(path));
        // Numbers compare by value, so 2 comes before 10 and CD2 before CD10, and the folder's own
        // files come before those of its subfolders.
        QCOMPARE(relative, (QStringList { "2.MP3", "10.mp3", "CD2/01.mp3", "CD10/01.mp3" }));
        const std::optional<Audiobook> scanned = Audiobook::load(folder);
        QVERIFY(scanned);
        // The third track was found in CD2, but its file field holds the bare name without the
        // subfolder.
        QCOMPARE(scanned->tracks[2].file, QStringLiteral("01.mp3"));
        // A folder that does not exist gives an empty list, not a failure.
        QVERIFY(Audiobook::audioFiles(env.path(QStringLiteral("does-not-exist"))).isEmpty());
    }
};

// Both classes are registered separately, so each runs as a test object of its own and only the
// second one creates an environment.
LIRABEL_TEST(AudiobookTextTests);
LIRABEL_TEST(AudiobookTracksTests);
#include "tst_Audiobook.moc"
