/*
 * Covers how NowPlayingController fills a MediaSessionInfo, how it turns cover bytes into a file,
 * and how several controllers share one MediaSession. The controller registered last receives the
 * commands; once it is cleared or destroyed, the one before it takes over. The session outlives
 * each test, so every registration is cleared or destroyed before the test ends, or its handlers
 * would remain for the next.
 */
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/narration/NowPlayingController.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtTest>

class NowPlayingControllerTests : public QObject
{
    Q_OBJECT

    static NowPlayingController::Handlers recording(QStringList &log, const QString &name, bool seeking)
    {
        // The log is held by reference and must outlive the handlers, so tests declare it before
        // the controllers. The name is copied, since the caller's temporary is gone by the time a
        // command arrives.
        NowPlayingController::Handlers h;
        h.play = [&log, name] { log << name + " play"; };
        h.pause = [&log, name] { log << name + " pause"; };
        h.toggle = [&log, name] { log << name + " toggle"; };
        h.next = [&log, name] { log << name + " next"; };
        h.previous = [&log, name] { log << name + " previous"; };
        // Otherwise skip and seek stay empty, which marks a controller that cannot move in time.
        if (seeking) {
            h.skip = [&log, name](double s) { log << QStringLiteral("%1 skip %2").arg(name).arg(s); };
            h.seek = [&log, name](double s) { log << QStringLiteral("%1 seek %2").arg(name).arg(s); };
        }
        return h;
    }

private slots:
    void recordShowsLiveStreamWithoutDuration_data()
    {
        QTest::addColumn<std::optional<double>>("duration");
        QTest::newRow("absent") << std::optional<double>();
        // A length of zero counts as no length.
        QTest::newRow("zero") << std::optional<double>(0.0);
    }
    void recordShowsLiveStreamWithoutDuration()
    {
        QFETCH(std::optional<double>, duration);
        const MediaSessionInfo info =
            NowPlayingController::record({"Livre", std::nullopt, "Phrase", std::nullopt, 3.0, duration}, true, 1.5);
        QVERIFY(info.isLiveStream);
        // An elapsed time of 3 s was given, yet it is dropped: without a duration there is nothing
        // to place it in.
        QVERIFY(!info.elapsed && !info.defaultRate && !info.duration);
        QCOMPARE(info.playbackRate, 1.5);
        QCOMPARE(info.album, QStringLiteral("Phrase"));
    }

    void recordWithDurationAndPausedRate()
    {
        const MediaSessionInfo info =
            NowPlayingController::record({"Livre", "Autrice", std::nullopt, std::nullopt, std::nullopt, 120.0}, false, 2.0);
        // The elapsed time was absent; with a duration it becomes 0 rather than staying empty.
        QCOMPARE(info.elapsed, 0.0);
        QCOMPARE(info.duration, 120.0);
        QCOMPARE(info.defaultRate, 1.0);
        // Paused shows as rate 0, whatever speed was asked for, here 2.0.
        QCOMPARE(info.playbackRate, 0.0);
        QCOMPARE(info.artist, QStringLiteral("Autrice"));
        QVERIFY(!info.isLiveStream);
    }

    void artworkNeedsAnImage()
    {
        TestEnvironment environment;
        QVERIFY(!NowPlayingController::artworkFile("pas une image"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const auto file = NowPlayingController::artworkFile(png);
        QVERIFY(file.has_value());
        QVERIFY(QFile::exists(*file));
    }

    // A cover the disk refuses is not offered to the media controls, and no
    // cut file stays in the cache to be offered the next time.
    void artworkTheDiskRefusesIsNotOffered()
    {
        TestEnvironment environment;
        QImage image(64, 64, QImage::Format_RGB32);
        // Varied pixels keep the PNG from shrinking too far: a plain colour could fit under the
        // 512-byte limit and the write would succeed. The size check below guards this.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        QVERIFY(png.size() > 1024);
        std::optional<QString> file;
        {
            // The limit ends with this block, so the second attempt writes under normal
            // conditions.
            const FileSizeLimit limit(512);
            QVERIFY(limit.isSet());
            file = NowPlayingController::artworkFile(png);
        }
        QCOMPARE(file, std::nullopt);
        // The same bytes again: a cut file left behind by the first attempt could be found and
        // returned here, and reading back the full 64 × 64 size rules that out.
        file = NowPlayingController::artworkFile(png);
        QVERIFY(file.has_value());
        QCOMPARE(QImage(*file).size(), QSize(64, 64));
    }

    void clearingOneControllerLeavesTheOtherInCharge()
    {
        QStringList log;
        NowPlayingController first;
        NowPlayingController second;
        first.registerHandlers(recording(log, "A", true));
        second.registerHandlers(recording(log, "B", false));
        MediaSession &session = MediaSession::shared();
        session.play();
        session.skip(15); // B cannot seek: nothing
        // The skip is not passed down to A either, although A could have handled it: only the
        // controller on top is asked.
        QCOMPARE(log, (QStringList{"B play"}));
        second.clear();
        QVERIFY(!second.isRegistered());
        session.playPause();
        session.skip(-15);
        session.setPosition(42);
        QCOMPARE(log, (QStringList{"B play", "A toggle", "A skip -15", "A seek 42"}));
        // Registering again puts a controller back on top, once.
        second.registerHandlers(recording(log, "B", false));
        // A second registration must not add a second entry, or one clear() would leave B in the
        // session; the last check finds no owner.
        second.registerHandlers(recording(log, "B", false));
        session.next();
        // Clearing the controller underneath leaves B on top.
        first.clear();
        session.previous();
        QCOMPARE(log.mid(4), (QStringList{"B next", "B previous"}));
        second.clear();
        QVERIFY(!session.currentOwner());
    }

    void destroyedControllerHandsOver()
    {
        QStringList log;
        NowPlayingController survivor;
        survivor.registerHandlers(recording(log, "S", false));
        {
            // Never cleared by hand: its destructor has to give the session back, or the pause
            // below would call handlers of a dead controller.
            NowPlayingController transient;
            transient.registerHandlers(recording(log, "T", false));
            transient.update({"Autre", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, true, 1);
            QCOMPARE(MediaSession::shared().currentInfo()->title, QStringLiteral("Autre"));
        }
        MediaSession::shared().pause();
        QCOMPARE(log, (QStringList{"S pause"}));
        survivor.clear();
    }
};
LIRABEL_TEST(NowPlayingControllerTests);

#include "tst_NowPlayingController.moc"
