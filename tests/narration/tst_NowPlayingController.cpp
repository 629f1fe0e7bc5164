#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/narration/NowPlayingController.h"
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
        NowPlayingController::Handlers h;
        h.play = [&log, name] { log << name + " play"; };
        h.pause = [&log, name] { log << name + " pause"; };
        h.toggle = [&log, name] { log << name + " toggle"; };
        h.next = [&log, name] { log << name + " next"; };
        h.previous = [&log, name] { log << name + " previous"; };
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
        QTest::newRow("zero") << std::optional<double>(0.0);
    }
    void recordShowsLiveStreamWithoutDuration()
    {
        QFETCH(std::optional<double>, duration);
        const MediaSessionInfo info =
            NowPlayingController::record({"Livre", std::nullopt, "Phrase", std::nullopt, 3.0, duration}, true, 1.5);
        QVERIFY(info.isLiveStream);
        QVERIFY(!info.elapsed && !info.defaultRate && !info.duration);
        QCOMPARE(info.playbackRate, 1.5);
        QCOMPARE(info.album, QStringLiteral("Phrase"));
    }

    void recordWithDurationAndPausedRate()
    {
        const MediaSessionInfo info =
            NowPlayingController::record({"Livre", "Autrice", std::nullopt, std::nullopt, std::nullopt, 120.0}, false, 2.0);
        QCOMPARE(info.elapsed, 0.0);
        QCOMPARE(info.duration, 120.0);
        QCOMPARE(info.defaultRate, 1.0);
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
        QCOMPARE(log, (QStringList{"B play"}));
        second.clear();
        QVERIFY(!second.isRegistered());
        session.playPause();
        session.skip(-15);
        session.setPosition(42);
        QCOMPARE(log, (QStringList{"B play", "A toggle", "A skip -15", "A seek 42"}));
        // Registering again puts a controller back on top, once.
        second.registerHandlers(recording(log, "B", false));
        second.registerHandlers(recording(log, "B", false));
        session.next();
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
