/*
 * Stands in for the driving mode in tests: what the screen asks for is kept in public fields to
 * compare afterwards, and what the screen reads back, such as the item count, comes from fields a
 * test sets.
 */
#pragma once

#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/widgets/AudiobookCarMode.h"

#include <QStringList>

// A driving mode that records what the screen asks of it.
class FakeCarMode : public AudiobookCarMode
{
public:
    QStringList calls;
    // Kept apart from calls, so a rate change does not show up in the recorded order of
    // operations.
    QList<double> rates;
    QList<NarrationSegment> queued;
    int items = 1;
    bool speaking = false;
    std::optional<QString> title = QStringLiteral("Résumé en 5 minutes");
    std::function<void()> closeCarScreen;

    void setRate(double rate) override { rates.append(rate); }
    void buildQueue(const LibraryBook &book, std::function<QList<NarrationSegment>()> segments) override
    {
        calls << QStringLiteral("buildQueue ") + book.title;
        // Evaluated at once, so this is the list the screen held at that moment.
        queued = segments();
    }
    int itemCount() const override { return items; }
    void start() override { calls << QStringLiteral("start"); }
    void present(QWidget *, std::function<void()> closed) override
    {
        calls << QStringLiteral("present");
        // Kept for the test, which calls it later to play the closing of the car screen.
        closeCarScreen = std::move(closed);
    }
    // Operations that record their calls; the screen adds nothing to them.
    VoiceIntentHandlers intentHandlers() override
    {
        using Outcome = VoiceIntentHandlers::Outcome;
        VoiceIntentHandlers handlers;
        const auto record = [this](const QString &call) {
            return [this, call] {
                calls << call;
                return Outcome::done;
            };
        };
        handlers.resume = record(QStringLiteral("resume"));
        handlers.pause = record(QStringLiteral("pause"));
        handlers.next = record(QStringLiteral("next"));
        handlers.previous = record(QStringLiteral("previous"));
        // Reads the field when asked, so a test can change it after the handlers were routed.
        handlers.isListening = [this] { return speaking; };
        handlers.nowPlayingTitle = [this] { return title; };
        return handlers;
    }
};
