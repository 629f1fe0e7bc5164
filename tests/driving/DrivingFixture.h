/*
 * Builds a complete driving mode for tests out of throw-away files and fake narrators, with small
 * helpers for segments, texts and books. A DrivingRig wires settings, stores, a player and the
 * mode together; when the player wants a voice, its factory hands over a FakeNarrator and notes
 * the language and segments it was asked for. A test prepares a queue, starts the mode, waits for
 * narratorCount() to rise and then drives the newest fake. Wait before touching narrator(): it is
 * null until one is made, and again once the last one made is destroyed.
 */
#pragma once

#include "tests/narration/FakeNarrator.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "tests/support/TestEnvironment.h"

#include <QPromise>
#include <QSettings>
#include <QtTest>

#include <memory>

// Returns once every event posted to object before the call has been handled.
inline void drainPosted(QObject *object)
{
    bool reached = false;
    // Qt delivers the queued events of one thread in posting order, so this one comes behind
    // whatever was posted before it. Tests use that to show that nothing happens: drain first,
    // then compare a count.
    QMetaObject::invokeMethod(
        object, [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(reached);
}

// Segments "Phrase <i>." located "s<i>".
inline QList<NarrationSegment> bookSegments(int count, const QString &prefix = QStringLiteral("Phrase"))
{
    QList<NarrationSegment> list;
    for (int i = 0; i < count; ++i) {
        NarrationSegment s;
        // Counting starts at 0: a count of 3 gives "Phrase 0." at s0 up to "Phrase 2." at s2. The
        // prefix matters, since the rig's recogniser looks for it in the text.
        s.text = QStringLiteral("%1 %2.").arg(prefix).arg(i);
        s.locator = QStringLiteral("s%1").arg(i);
        s.voiceIdentifier = QStringLiteral("voice-of-the-book");
        list.append(s);
    }
    return list;
}

// The list is captured by value, so the provider can still be called after the caller's list is
// gone.
inline DrivingItem::SegmentProvider ready(const QList<NarrationSegment> &segments)
{
    return [segments] { return DrivingItem::readySegments(segments); };
}

// A text of that many words.
inline QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("mot");
    return list.join(QLatin1Char(' ')) + QLatin1Char('.');
}

// A driving mode over throw-away stores whose narrators are fakes the test can reach.
struct DrivingRig {
    // First, since the stores below take their paths from it as they are initialised; it is
    // therefore also destroyed last.
    TestEnvironment environment;
    ReadingLocationStore locations { {}, std::nullopt, environment.path("Positions") };
    DigestStore digests { environment.path("Digests") };
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    // A QPointer turns null when its narrator is destroyed, but the entry stays: narratorCount()
    // counts those ever made, not those alive.
    QList<QPointer<FakeNarrator>> made;
    QStringList languages; // language of each narrator made
    QList<QList<NarrationSegment>> loads;
    std::unique_ptr<NarrationPlayer> player;
    // Declared after the player and the stores it points to, so it is destroyed before them.
    std::unique_ptr<DrivingMode> mode;

    explicit DrivingRig(bool withSettings = true)
    {
        if (withSettings)
            settings = std::make_unique<AppSettings>(
                std::make_unique<QSettings>(environment.path("defaults.ini"), QSettings::IniFormat));
        // The factory keeps this, so a rig must stay where it was built. Without settings, player
        // and mode both get a null pointer.
        player = std::make_unique<NarrationPlayer>(&locations, settings.get(),
            [this](const QList<NarrationSegment> &segments, const QString &language) {
                auto fake = std::make_unique<FakeNarrator>();
                // Noted before the move below, which leaves fake empty.
                made.append(fake.get());
                languages.append(language);
                loads.append(segments);
                return std::unique_ptr<Narrator>(std::move(fake));
            });
        mode = std::make_unique<DrivingMode>(&locations, &digests, settings.get(), player.get(), cache);
        // A recogniser that knows French and English sentences of the tests.
        mode->setRecognizer([](const QString &text) -> std::optional<LanguageRecognizer::Hypothesis> {
            if (text.contains(QStringLiteral("Phrase")) || text.contains(QStringLiteral("Bonjour")))
                return LanguageRecognizer::Hypothesis { QStringLiteral("fr"), 0.95 };
            if (text.contains(QStringLiteral("Sentence")))
                return LanguageRecognizer::Hypothesis { QStringLiteral("en"), 0.95 };
            return std::nullopt;
        });
    }

    FakeNarrator *narrator() const { return made.isEmpty() ? nullptr : made.last().data(); }
    int narratorCount() const { return int(made.size()); }

    // The plan varies by format alone, and that is what tells the digests of one book apart in the
    // queue, as in digest-wholeBook-flash-faithful.
    DigestScript saveDigest(qint64 bookID, DigestFormat format, int wordCount,
        std::optional<QString> language = QStringLiteral("fr"))
    {
        DigestScript script;
        script.bookID = bookID;
        script.plan = DigestPlan { DigestScope::wholeBook, format, DigestAngle::faithful };
        script.text = words(wordCount);
        script.model = QStringLiteral("m");
        script.createdAt = QDateTime::currentDateTimeUtc();
        script.language = language;
        digests.save(script);
        return script;
    }

    static LibraryBook book(qint64 id = 7, const QStringList &authors = { QStringLiteral("Autrice") })
    {
        LibraryBook b;
        b.id = id;
        b.title = QStringLiteral("Le Livre");
        b.authors = authors;
        return b;
    }

    // Makes the narrator that plays now report its end.
    void finishCurrent() { narrator()->report(NarrationState::finished()); }
};
