/*
 * Builds the chain that the narration tests need, from segments to a player, a ReaderNarration
 * and, if wanted, a translation driver. A test sets voices and the translator's behaviour first,
 * calls make, then acts on the narration or on the bar over it. Each time the player needs a
 * narrator, the factory records the segments in loads and hands back a FakeNarrator, so a test can
 * see what was loaded and move the narrator by hand.
 */
#pragma once

#include "FakeNarrator.h"

#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/translation/NarrationTranslationDriver.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerCapabilities.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "tests/support/TestEnvironment.h"

#include <memory>

// A reader narration over a player whose narrators are FakeNarrators, a
// cache in a throw-away folder and a scripted translator behind the driver.
struct NarrationFixture {
    TestEnvironment env;
    std::shared_ptr<TranslationCache> cache = std::make_shared<TranslationCache>(env.path("translations.json"));
    std::shared_ptr<FakeOnDeviceTranslator> translator = std::make_shared<FakeOnDeviceTranslator>();
    QList<NarrationVoice> voices;
    // The narration is given a raw pointer to the player, and the driver one to the narration.
    // Destruction runs in reverse, so each goes before the object it was given.
    std::unique_ptr<NarrationPlayer> player;
    std::unique_ptr<ReaderNarration> narration;
    std::unique_ptr<NarrationTranslationDriver> driver;
    QList<QList<NarrationSegment>> loads; // every list handed to a new narrator

    static QList<NarrationSegment> englishSegments(int count)
    {
        QList<NarrationSegment> segments;
        for (int k = 0; k < count; ++k) {
            NarrationSegment segment;
            // The number makes each text unique, so a test can tell segments apart by text alone
            // and silence just one of them in the translator.
            segment.text = QStringLiteral("The sailor number %1 walked slowly along the quiet harbour.").arg(k);
            // Ten segments share a locator: 0 to 9 have "0", 10 to 19 have "1".
            segment.locator = QString::number(k / 10);
            segment.voiceIdentifier = QStringLiteral("book-voice");
            segment.sourceRange = TextRange{k * 10, k * 10 + 9};
            segments << segment;
        }
        return segments;
    }

    void make(const QList<NarrationSegment> &segments, const QString &original = QStringLiteral("en-US"),
              const QString &target = QStringLiteral("fr"), bool withDriver = true, qint64 bookID = 42)
    {
        player = makePlayer();
        narration = std::make_unique<ReaderNarration>(player.get(), original, target, segments, cache, bookID,
                                                      QStringLiteral("PDF"), QStringLiteral("Livre"));
        setOnFinished(narration->playerDidFinish());
        // Tests that translate through a NarrationBar pass false: the bar gets the translator
        // itself and asks for the batches without this driver.
        if (withDriver) {
            driver = std::make_unique<NarrationTranslationDriver>(narration.get(), translator);
            QObject::connect(narration.get(), &ReaderNarration::pendingChanged, driver.get(),
                             &NarrationTranslationDriver::pendingChanged);
            // Called once by hand, because work already pending before the connection was made
            // sent its signal to nobody.
            driver->pendingChanged();
        }
    }

    FakeNarrator *narrator() const { return qobject_cast<FakeNarrator *>(player->narrator()); }

    QStringList loadedTexts(int load = -1) const
    {
        QStringList texts;
        for (const NarrationSegment &segment : loads.at(load < 0 ? loads.size() - 1 : load))
            texts << segment.text;
        return texts;
    }

    std::unique_ptr<ReadingLocationStore> locations =
        std::make_unique<ReadingLocationStore>(ServerCapabilities{}, std::nullopt, env.path("Positions"));

    std::unique_ptr<NarrationPlayer> makePlayer()
    {
        // The factory captures this, so the fixture must stay where it was made. It copies voices
        // into each narrator, so changing the list later does not reach one already loaded.
        return std::make_unique<NarrationPlayer>(
            locations.get(), nullptr, [this](const QList<NarrationSegment> &segments, const QString &) {
                loads << segments;
                return std::make_unique<FakeNarrator>(segments, voices);
            });
    }
    void setOnFinished(std::function<void()> callback)
    {
        QObject::connect(player.get(), &NarrationPlayer::finished, narration.get(), std::move(callback));
    }
};
