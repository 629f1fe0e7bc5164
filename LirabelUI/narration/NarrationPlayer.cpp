/*
 * Holds the narrator of the loaded book and stands between it, the settings, the saved positions
 * and the system's now-playing controls. load() stops the previous narration, creates a narrator
 * and applies the remembered rate, voice and volume, but starts nothing; play() does. From then on
 * each narrator state comes in through narratorStateChanged(), which republishes it, refreshes the
 * controls and saves the position when its locator changes. Rate, volume, voice and the pause at
 * segment ends live here, so they outlast any one narrator.
 */
#include "LirabelUI/narration/NarrationPlayer.h"

#include "LirabelPlatform/audio/AudioPlayer.h"
#include "LirabelPlatform/speech/SpeechSynthesizer.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/narration/AudioFileNarrator.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/SystemNarrator.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

// An empty factory is replaced by the default one, so m_makeNarrator can be called without a
// check.
NarrationPlayer::NarrationPlayer(ReadingLocationStore *locations, AppSettings *settings, NarratorFactory makeNarrator,
                                 QObject *parent)
    : QObject(parent), m_locations(locations), m_settings(settings),
      m_makeNarrator(makeNarrator ? std::move(makeNarrator) : NarratorFactory(defaultNarratorFactory)),
      m_nowPlaying(new NowPlayingController(this))
{
}

NarrationPlayer::~NarrationPlayer()
{
    // Keeps signals sent while the narrator is being destroyed from reaching a player that is
    // itself going away.
    if (m_narrator)
        disconnect(m_narrator.get(), nullptr, this, nullptr);
}

std::unique_ptr<Narrator> NarrationPlayer::defaultNarratorFactory(const QList<NarrationSegment> &segments,
                                                                  const QString &language)
{
    // The first segment decides for the whole list: with an audio file it is played from files,
    // otherwise its text is spoken.
    if (!segments.isEmpty() && segments.first().audioURL)
        return std::make_unique<AudioFileNarrator>(segments);
    return std::make_unique<SystemNarrator>(segments, language);
}

// Lets go of the narrator without deleting it on the spot. It is disconnected first, so nothing it
// still sends before its deletion reaches this player.
void NarrationPlayer::releaseNarrator()
{
    if (!m_narrator)
        return;
    disconnect(m_narrator.get(), nullptr, this, nullptr);
    // The narrator may be inside one of its own signals (a stop from a finished handler).
    m_narrator.release()->deleteLater();
    emit narratorChanged();
}

void NarrationPlayer::load(const QList<NarrationSegment> &segments, qint64 bookID, const QString &format,
                           const QString &title, const std::optional<QString> &author,
                           const std::optional<QByteArray> &artwork, const QString &language)
{
    // Must come before anything is replaced: it saves the old book's place under the old m_book.
    // With no segments, or no narrator from the factory, the player is left stopped.
    stop();
    if (segments.isEmpty())
        return;
    std::unique_ptr<Narrator> narrator = m_makeNarrator(segments, language);
    if (!narrator)
        return;
    // The voices and language are updated before the settings are asked, because the chosen voice
    // is looked up among them.
    const QList<NarrationVoice> voices = narrator->voices();
    if (m_voices != voices) {
        m_voices = voices;
        emit voicesChanged();
    }
    if (m_language != language) {
        m_language = language;
        emit languageChanged();
    }
    if (m_settings) {
        const std::optional<QString> chosen = m_settings->voice(language, m_voices);
        if (m_voiceIdentifier != chosen) {
            m_voiceIdentifier = chosen;
            emit voiceIdentifierChanged();
        }
    }
    // Set before the state signal is connected, so this setup causes no published state and no
    // save.
    narrator->setRate(m_rate);
    narrator->setVoiceIdentifier(m_voiceIdentifier);
    connect(narrator.get(), &Narrator::stateChanged, this, &NarrationPlayer::narratorStateChanged);
    m_narrator = std::move(narrator);
    emit narratorChanged();
    // Volume and the pause at chapter ends exist only for audio files; other narrators skip this
    // part.
    if (auto *audio = qobject_cast<AudioFileNarrator *>(m_narrator.get())) {
        audio->setPausesAtChapterEnd(m_pausesAtSegmentEnd);
        connect(audio, &AudioFileNarrator::pausedAtChapterEnd, this, &NarrationPlayer::pausedAtSegmentEnd);
        applyVolume();
    }
    setSegmentCount(int(segments.size()));
    // The upper-case format is part of the key for saved positions, so "epub" and "EPUB" lead to
    // the same place.
    m_book = Book{bookID, format.toUpper()};
    emit bookChanged();
    // The chapter and times stay empty here; updateNowPlaying() fills them in a copy.
    m_item = NowPlayingController::Item{title, author, std::nullopt, artwork, std::nullopt, std::nullopt};
    emit itemChanged();
    // Registered last, so a command from the controls finds the narrator, book and item in place.
    m_nowPlaying->registerHandlers(makeHandlers(m_narrator->supportsSeeking()));
}

// The handlers are held by the controls and may be called late, so each one checks that the
// player, and where needed its narrator, still exists. Without seeking, skip and seek stay unset.
NowPlayingController::Handlers NarrationPlayer::makeHandlers(bool withSeeking)
{
    QPointer<NarrationPlayer> self(this);
    NowPlayingController::Handlers handlers;
    handlers.play = [self] {
        if (self)
            self->play(true);
    };
    handlers.pause = [self] {
        if (self && self->m_narrator)
            self->m_narrator->pause();
    };
    handlers.toggle = [self] {
        if (!self || !self->m_narrator)
            return;
        if (self->m_narrator->state().isSpeaking())
            self->m_narrator->pause();
        else
            self->play(true);
    };
    handlers.next = [self] {
        if (self && self->m_narrator)
            self->m_narrator->next();
    };
    handlers.previous = [self] {
        if (self && self->m_narrator)
            self->m_narrator->previous();
    };
    if (withSeeking) {
        handlers.skip = [self](double seconds) {
            if (self && self->m_narrator)
                self->m_narrator->skip(seconds);
        };
        handlers.seek = [self](double seconds) {
            if (self && self->m_narrator)
                self->m_narrator->seek(seconds);
        };
    }
    return handlers;
}

// The result tells whether there was a narrator to act on, not whether sound has started.
bool NarrationPlayer::togglePlayPause()
{
    if (!m_narrator)
        return false;
    if (m_narrator->state().isSpeaking())
        m_narrator->pause();
    else
        play(true);
    return true;
}

// Does nothing while speaking and resumes a pause in place. From any other state the narrator
// starts afresh, at the saved position if resumingSaved is set and one exists, otherwise at the
// beginning.
void NarrationPlayer::play(bool resumingSaved)
{
    if (!m_narrator)
        return;
    switch (m_narrator->state().kind()) {
    case NarrationState::Kind::speaking:
        return;
    case NarrationState::Kind::paused:
        m_narrator->resume();
        return;
    default:
        break;
    }
    std::optional<QString> locator;
    if (resumingSaved && m_book && m_locations) {
        if (const auto saved = m_locations->location(m_book->id, m_book->format))
            locator = saved->locator;
    }
    m_narrator->start(locator);
}

void NarrationPlayer::stop()
{
    // The place heard when the narration stops is kept exactly: whoever takes
    // the book up next (the audiobook screen after car mode) starts there.
    if (m_narrator && m_book && m_locations && m_state.utterance()) {
        // Asked before the narrator is stopped, since stopping replaces the state the exact place
        // is read from. For an audio file heard up to 137 s, the last regular save says 135 and
        // this one adds the missing 2 s.
        if (const auto exact = m_narrator->exactLocator(); exact && exact != m_lastSavedLocator)
            m_locations->save({ *exact, m_state.utterance()->progression, QDateTime::currentDateTimeUtc() },
                m_book->id, m_book->format);
    }
    if (m_narrator)
        m_narrator->stop();
    // The order matters: the narrator's own stop may still refresh the controls through
    // narratorStateChanged(), so they are cleared only after it has been released.
    releaseNarrator();
    setSegmentCount(0);
    m_nowPlaying->clear();
    m_restingPlace.reset();
    // Also covers a stop without a narrator; if the state is already idle, setState() sends
    // nothing.
    setState(NarrationState::idle());
    m_lastSavedLocator.reset();
    // Pending positions go to the server now rather than after the push delay;
    // stop() does not wait for them.
    QPointer<ReadingLocationStore> locations = m_locations;
    // Queued, so it runs once control is back in the event loop. The store is held by a guarded
    // pointer because it may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [locations] {
            if (locations)
                locations->flushNow();
        },
        Qt::QueuedConnection);
}

// Records the listener's choice in the settings and applies it. No identifier means no choice and
// is accepted without a check; an identifier must be a voice of the text's language.
void NarrationPlayer::selectVoice(const std::optional<QString> &identifier)
{
    if (identifier) {
        if (m_voices.isEmpty())
            return;
        const QString language = NarrationVoice::primarySubtag(m_language);
        // Only the primary language is compared, so a voice tagged fr-CA is accepted for a text in
        // fr-FR.
        const bool offered = std::any_of(m_voices.cbegin(), m_voices.cend(), [&](const NarrationVoice &voice) {
            return voice.id == *identifier && NarrationVoice::primarySubtag(voice.language) == language;
        });
        if (!offered)
            return;
    }
    if (m_settings)
        m_settings->setVoiceIdentifier(identifier, m_language);
    setVoiceIdentifier(identifier);
}

// Shows a copy of the item with the place being narrated. The resting place is used only while the
// state has no utterance, and without either, the chapter and times stay empty.
void NarrationPlayer::updateNowPlaying()
{
    if (!m_item)
        return;
    NowPlayingController::Item shown = *m_item;
    const NarrationState::Utterance *utterance = m_state.utterance();
    if (utterance) {
        shown.chapter = utterance->text;
        shown.elapsed = utterance->elapsed;
        shown.duration = utterance->duration;
    } else if (m_restingPlace) {
        shown.chapter = m_restingPlace->chapter;
        shown.elapsed = m_restingPlace->elapsed;
        shown.duration = m_restingPlace->duration;
    }
    m_nowPlaying->update(shown, m_state.isSpeaking(), m_rate);
}

// Gives the controls a place to show while nothing is narrated; stop() and the first state with an
// utterance discard it.
void NarrationPlayer::setRestingPlace(const RestingPlace &place)
{
    m_restingPlace = place;
    updateNowPlaying();
}

void NarrationPlayer::narratorStateChanged(const NarrationState &state)
{
    // Once the narration tells where it is, a resting place told before is stale.
    if (state.utterance())
        m_restingPlace.reset();
    // The state and the controls are up to date before finished() goes out, so a handler sees the
    // end already in place.
    setState(state);
    updateNowPlaying();
    if (state.kind() == NarrationState::Kind::finished)
        emit finished();
    const NarrationState::Utterance *utterance = state.utterance();
    if (!m_book || !utterance || !utterance->locator)
        return;
    // States can arrive at each tick, but a save needs a new locator. Audio files round theirs
    // down to 5 s, so ticks at 136 s and 138 s both give 135 and save once.
    if (m_lastSavedLocator == utterance->locator)
        return;
    m_lastSavedLocator = utterance->locator;
    if (m_locations)
        m_locations->save({*utterance->locator, utterance->progression, QDateTime::currentDateTimeUtc()}, m_book->id,
                          m_book->format);
}

void NarrationPlayer::setState(const NarrationState &state)
{
    // Equal states are dropped here, so stateChanged means a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(m_state);
}

// Adds text to a narration under way. False means nothing was added, because there is no narrator,
// the narration has finished or the narrator refused; an empty list counts as success.
bool NarrationPlayer::appendSegments(const QList<NarrationSegment> &segments)
{
    if (segments.isEmpty())
        return true;
    if (!m_narrator || m_state.kind() == NarrationState::Kind::finished || !m_narrator->appendSegments(segments))
        return false;
    setSegmentCount(m_segmentCount + int(segments.size()));
    return true;
}

void NarrationPlayer::setSegmentCount(int count)
{
    if (m_segmentCount == count)
        return;
    m_segmentCount = count;
    emit segmentCountChanged();
}

// Remembers the rate for narrators loaded later and passes it to the current one. The controls are
// refreshed because the rate is among the values they receive.
void NarrationPlayer::setRate(double rate)
{
    if (m_rate != rate) {
        m_rate = rate;
        emit rateChanged();
    }
    if (m_narrator)
        m_narrator->setRate(rate);
    updateNowPlaying();
}

// Applies a voice without saving it; selectVoice() is the way in that checks the voice and writes
// the settings.
void NarrationPlayer::setVoiceIdentifier(const std::optional<QString> &identifier)
{
    if (m_voiceIdentifier != identifier) {
        m_voiceIdentifier = identifier;
        emit voiceIdentifierChanged();
    }
    if (m_narrator)
        m_narrator->setVoiceIdentifier(identifier);
}

void NarrationPlayer::setPausesAtSegmentEnd(bool pauses)
{
    if (m_pausesAtSegmentEnd != pauses) {
        m_pausesAtSegmentEnd = pauses;
        emit pausesAtSegmentEndChanged();
    }
    // The cast gives null without a narrator or for one that does not play files; the value then
    // waits for the next load().
    if (auto *audio = qobject_cast<AudioFileNarrator *>(m_narrator.get()))
        audio->setPausesAtChapterEnd(pauses);
}

void NarrationPlayer::setVolume(float volume)
{
    if (m_volume != volume) {
        // The value is kept as given and limited only on its way to the narrator: 1.4 is
        // remembered as 1.4 and played at 1.0.
        m_volume = volume;
        emit volumeChanged();
    }
    applyVolume();
}

// Called for each volume change and for each new audio narrator, which would otherwise start at
// its player's own volume.
void NarrationPlayer::applyVolume()
{
    if (auto *audio = qobject_cast<AudioFileNarrator *>(m_narrator.get()))
        audio->setVolume(std::isfinite(m_volume) ? std::clamp(m_volume, 0.0f, 1.0f) : 0.0f);
}
