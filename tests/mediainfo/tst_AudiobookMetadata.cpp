/*
 * Checks what AudiobookMetadata reads from real audio files. Most tests describe a file as a
 * recipe, have makeFile() produce it inside the test environment, then compare the title, author,
 * artwork, duration or chapters read back with what went in. A value that is absent must come back
 * as nullopt, not as an empty text. The remaining tests feed the tag search a list made by hand,
 * or the reader a path with no usable audio.
 */
#include "LirabelUI/library/AudiobookMetadata.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using Tags = QList<QPair<QString, QString>>;

// The tags, artwork, duration and chapters read from files made by ffmpeg.
class AudiobookMetadataTests : public QObject
{
    Q_OBJECT

    TestEnvironment env;

    // Returns an empty path on failure, after printing the reason, because a QVERIFY in here would
    // only leave this helper and not the test. Callers check the path before reading from it.
    QString makeFile(const QString &name, const AudioFixtures::Recipe &recipe)
    {
        const QString path = env.path(name);
        const QString failure = AudioFixtures::make(path, recipe);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return failure.isEmpty() ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole suite, including the tests that need no encoded
        // file.
        if (!AudioFixtures::available())
            QSKIP("ffmpeg is not installed");
    }

    void firstStringSkipsBlankItems()
    {
        // The first value is nothing but white space and a control character, so it counts as
        // blank and the answer has to come from the third item, stripped of its own control
        // character, spaces and line end.
        const QList<MediaTag> items { { QStringLiteral("TITLE"), QStringLiteral(" \t\u0007\n ") },
            { QStringLiteral("artist"), QStringLiteral("Y") },
            { QStringLiteral("title"), QStringLiteral("\u0001 Second \r\n") } };
        QCOMPARE(AudiobookMetadata::firstString(QStringLiteral("title"), items), QStringLiteral("Second"));
        QCOMPARE(AudiobookMetadata::firstString(QStringLiteral("album"), items), std::nullopt);
        // A value under the first key wins over any under the second.
        const QList<MediaTag> both { { QStringLiteral("composer"), QStringLiteral("Z") },
            { QStringLiteral("album_artist"), QStringLiteral("X") } };
        // The items stand in the opposite order to the keys, so taking the first item that matches
        // either key would give Z and fail.
        QCOMPARE(AudiobookMetadata::firstString(
                     QStringList { QStringLiteral("album_artist"), QStringLiteral("composer") }, both),
            QStringLiteral("X"));
    }

    void authorPreference_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<QString>("author");
        // Each set drops the preferred tag of the one before, so the rows walk down the order
        // album_artist, composer, artist: X, then Z, then Y, then no author.
        const Tags all { { "album_artist", "X" }, { "composer", "Z" }, { "artist", "Y" } };
        const Tags noAlbumArtist { { "composer", "Z" }, { "artist", "Y" } };
        const Tags artistOnly { { "artist", "Y" } };
        // The two containers store tags in different ways, so the four cases run for both, eight
        // rows in all.
        for (const char *extension : { "mp3", "m4b" }) {
            QTest::addRow("%s album artist", extension) << extension << all << "X";
            QTest::addRow("%s composer", extension) << extension << noAlbumArtist << "Z";
            QTest::addRow("%s artist", extension) << extension << artistOnly << "Y";
            // The empty text stands for no author; authorPreference() turns it into nullopt before
            // comparing.
            QTest::addRow("%s none", extension) << extension << Tags {} << QString();
        }
    }

    void authorPreference()
    {
        QFETCH(QString, extension);
        QFETCH(Tags, tags);
        QFETCH(QString, author);
        AudioFixtures::Recipe recipe;
        recipe.tags = tags;
        // The row's name serves as the folder, which gives each row its own file, such as "mp3
        // composer/a.mp3".
        const QString path = makeFile(
            QStringLiteral("%1/%2.%3").arg(QTest::currentDataTag(), QStringLiteral("a"), extension), recipe);
        QVERIFY(!path.isEmpty());
        const AudiobookMetadata::Tags read = AudiobookMetadata::tags(path, false);
        QCOMPARE(read.author, author.isEmpty() ? std::nullopt : std::optional<QString>(author));
    }

    void titleAlbumAndDurationAreCleaned()
    {
        AudioFixtures::Recipe recipe;
        recipe.seconds = 2;
        recipe.tags = { { "title", QStringLiteral("\u0007  Le titre \t") },
            { "album", QStringLiteral(" Les Misérables ") } };
        const QString path = makeFile(QStringLiteral("clean.mp3"), recipe);
        QVERIFY(!path.isEmpty());
        const AudiobookMetadata::Tags read = AudiobookMetadata::tags(path, false);
        QCOMPARE(read.title, QStringLiteral("Le titre"));
        QCOMPARE(read.album, QStringLiteral("Les Misérables"));
        QVERIFY(read.duration.has_value());
        // An mp3 is made of whole frames, so its length is not exactly the 2 s asked for; half a
        // second either way is accepted.
        QVERIFY(*read.duration > 1.5 && *read.duration < 2.5);
    }

    void artworkOnlyWhenAsked()
    {
        AudioFixtures::Recipe recipe;
        recipe.coverPng = AudioFixtures::png(12);
        for (const QString &name : { QStringLiteral("art.mp3"), QStringLiteral("art.m4a") }) {
            const QString path = makeFile(name, recipe);
            QVERIFY(!path.isEmpty());
            // The fixture copies the picture into the file without encoding it again, so it can be
            // compared byte for byte.
            QCOMPARE(AudiobookMetadata::tags(path, true).artwork, recipe.coverPng);
            QCOMPARE(AudiobookMetadata::tags(path, false).artwork, std::nullopt);
        }
    }

    void chaptersKeepFileOrderAndTitles()
    {
        AudioFixtures::Recipe recipe;
        recipe.seconds = 6;
        // The last chapter has no title, so none is written to the file, and the reader must
        // report nullopt for it.
        recipe.chapters = { { 0, 2, QStringLiteral("01 - Prologue") }, { 2, 4, QStringLiteral("Deux") },
            { 4, 6, QString() } };
        const QString path = makeFile(QStringLiteral("book.m4b"), recipe);
        QVERIFY(!path.isEmpty());
        const QList<Audiobook::EmbeddedChapter> chapters = AudiobookMetadata::chapters(path);
        QCOMPARE(chapters.size(), 3);
        QCOMPARE(chapters[0].title, QStringLiteral("01 - Prologue"));
        QCOMPARE(chapters[1].title, QStringLiteral("Deux"));
        QCOMPARE(chapters[2].title, std::nullopt);
        QCOMPARE(chapters[1].start, 2.0);
        // The third chapter runs from 4 to 6 s. Its length is allowed 10 ms of error, as the file
        // stores times in whole units.
        QVERIFY(qAbs(chapters[2].duration - 2.0) < 0.01);
    }

    void fileWithoutChaptersHasNone()
    {
        const QString path = makeFile(QStringLiteral("plain.m4b"), AudioFixtures::Recipe {});
        QVERIFY(!path.isEmpty());
        QVERIFY(AudiobookMetadata::chapters(path).isEmpty());
    }

    void unreadableFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Empty contents mean that no file is written at all, not that an empty one is: the path
        // then points at nothing.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not audio") << QByteArray("just some text, not a sound\n");
    }

    void unreadableFilesGiveNothing()
    {
        QFETCH(QByteArray, contents);
        const QString path = env.path(QStringLiteral("bad/%1.mp3").arg(QTest::currentDataTag()));
        if (!contents.isEmpty())
            writeTestFile(path, contents);
        // Artwork is asked for here, so its absence below comes from the file and not from the
        // request.
        const AudiobookMetadata::FileMetadata read = AudiobookMetadata::read(path, true);
        QCOMPARE(read.tags.title, std::nullopt);
        QCOMPARE(read.tags.album, std::nullopt);
        QCOMPARE(read.tags.author, std::nullopt);
        QCOMPARE(read.tags.artwork, std::nullopt);
        QCOMPARE(read.tags.duration, std::nullopt);
        QVERIFY(read.chapters.isEmpty());
    }
};

LIRABEL_TEST(AudiobookMetadataTests);
#include "tst_AudiobookMetadata.moc"
