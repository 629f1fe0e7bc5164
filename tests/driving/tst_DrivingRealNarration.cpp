/*
 * Plays a short digest and then a two-segment book from start to natural end, and checks what
 * remains afterwards. The digest is saved before prepare, which picks it up and queues it ahead of
 * the book. From there the test just waits on the activity signal, then reads the queue, the
 * player state and the stored positions.
 */
#include "DrivingFixture.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>

// Driving mode with the player it makes itself: espeak-ng speaking through
// libmpv (silent output in the test session), items ending on their own.
class DrivingRealNarrationTests : public QObject
{
    Q_OBJECT
private slots:
    void aDigestThenTheBookPlayToTheEnd()
    {
        TestEnvironment environment;
        ReadingLocationStore locations({}, std::nullopt, environment.path("Positions"));
        DigestStore digests(environment.path("Digests"));
        AppSettings settings(
            std::make_unique<QSettings>(environment.path("defaults.ini"), QSettings::IniFormat));
        DrivingMode mode(&locations, &digests, &settings, nullptr,
            std::make_shared<TranslationCache>(environment.path("translations.json")));

        DigestScript script;
        // Book id 7 ties the digest to the prepared book, and both positions are looked up under
        // it at the end.
        script.bookID = 7;
        script.plan = DigestPlan { DigestScope::wholeBook, DigestFormat::flash, DigestAngle::faithful };
        script.text = QStringLiteral("Un résumé très court. Il tient en deux phrases.");
        script.model = QStringLiteral("m");
        script.createdAt = QDateTime::currentDateTimeUtc();
        digests.save(script);
        QList<NarrationSegment> book;
        for (const QString &text :
            { QStringLiteral("Le livre commence."), QStringLiteral("Et il finit ici.") }) {
            NarrationSegment segment;
            segment.text = text;
            // The size is read before the append, so the locators are p0 and p1; p1 is the
            // position expected once the book has ended.
            segment.locator = QStringLiteral("p%1").arg(book.size());
            book.append(segment);
        }
        mode.prepare(DrivingRig::book(), ready(book), QStringLiteral("fr-FR"), false);
        QCOMPARE(mode.readiness(), (DrivingReadiness { 2, 1, true, 1 }));

        // The spy has to exist before start, otherwise it misses the activation and the count
        // never reaches 2.
        QSignalSpy activity(&mode, &DrivingMode::isActiveChanged);
        mode.start();
        QVERIFY(mode.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(activity.count(), 2, 60000); // active, then the run ended
        QVERIFY(!mode.isActive());
        // A finished run stays on its last item instead of emptying the queue or going back to the
        // digest.
        QCOMPARE(mode.queue().current()->id, QStringLiteral("book"));
        QCOMPARE(mode.state().kind(), NarrationState::Kind::finished);
        // Each item kept its own position on the device.
        QVERIFY(locations.location(7, QStringLiteral("digest-") + script.plan.key()));
        QCOMPARE(locations.location(7, "book")->locator, QStringLiteral("p1"));
        QCOMPARE(locations.pendingCount(), 0);
    }
};

LIRABEL_TEST(DrivingRealNarrationTests);
#include "tst_DrivingRealNarration.moc"
