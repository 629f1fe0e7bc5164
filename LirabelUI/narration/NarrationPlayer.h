#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/NarrationVoice.h"
#include "LirabelUI/narration/NarrationState.h"
#include "LirabelUI/narration/NowPlayingController.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class Narrator;
class ReadingLocationStore;

// What a screen narrates through: picks and owns the narrator for a list of
// segments, mirrors its state, carries speed, voice and volume over to each new
// narrator, saves the book's position as the narrator's locator changes, and
// answers the media controls. GUI thread only.
class NarrationPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NarrationState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY segmentCountChanged)
    Q_PROPERTY(bool pausesAtSegmentEnd READ pausesAtSegmentEnd WRITE setPausesAtSegmentEnd NOTIFY
                   pausesAtSegmentEndChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    using NarratorFactory =
        std::function<std::unique_ptr<Narrator>(const QList<NarrationSegment> &segments, const QString &language)>;

    // The book and format whose position is saved.
    struct Book {
        qint64 id = 0;
        QString format;
        bool operator==(const Book &) const = default;
    };

    // A player saving positions in locations; settings (optional) remember the voice per language.
    explicit NarrationPlayer(ReadingLocationStore *locations, AppSettings *settings = nullptr,
                             NarratorFactory makeNarrator = defaultNarratorFactory, QObject *parent = nullptr);
    ~NarrationPlayer() override;

    // An audio-file narrator when the first segment has an audio file, else a speech narrator.
    static std::unique_ptr<Narrator> defaultNarratorFactory(const QList<NarrationSegment> &segments,
                                                            const QString &language);

    // Stops what was playing, then prepares the segments without playing them;
    // an empty list leaves the player stopped.
    void load(const QList<NarrationSegment> &segments, qint64 bookID, const QString &format, const QString &title,
              const std::optional<QString> &author, const std::optional<QByteArray> &artwork, const QString &language);

    // Adds segments after the loaded ones without interrupting the narration;
    // false when nothing is loaded, the narration has ended or the narrator
    // cannot grow (the caller then loads them once this one finishes).
    bool appendSegments(const QList<NarrationSegment> &segments);

    // Starts (from the saved position when resumingSaved) or resumes narration.
    void play(bool resumingSaved);

    // The play/pause button of every screen: pauses a speaking narrator, else
    // plays from the saved position; false (nothing done) without a narrator.
    bool togglePlayPause();

    // Stops narration, drops the narrator and sends the pending positions at once.
    void stop();

    // Sets and remembers the voice for the current language; a voice that does
    // not speak that language is ignored.
    void selectVoice(const std::optional<QString> &identifier);

    // Hands the current item, state and rate to the media controls.
    void updateNowPlaying();

    const NarrationState &state() const { return m_state; }
    QList<NarrationVoice> voices() const { return m_voices; }
    double rate() const { return m_rate; }
    // Passes the speed to the narrator and refreshes the media controls on every write.
    void setRate(double rate);
    std::optional<QString> voiceIdentifier() const { return m_voiceIdentifier; }
    // Passes the voice to the narrator on every write.
    void setVoiceIdentifier(const std::optional<QString> &identifier);
    int segmentCount() const { return m_segmentCount; }
    bool pausesAtSegmentEnd() const { return m_pausesAtSegmentEnd; }
    // Makes an audio-file narrator pause at each chapter end.
    void setPausesAtSegmentEnd(bool pauses);
    float volume() const { return m_volume; }
    // Output volume of an audio-file narrator (clamped to 0 ... 1 there); speech has none.
    void setVolume(float volume);
    QString language() const { return m_language; }
    // The current narrator, for pausing, skipping and jumping; nullptr when stopped.
    Narrator *narrator() const { return m_narrator.get(); }
    NowPlayingController *nowPlaying() const { return m_nowPlaying; }
    std::optional<NowPlayingController::Item> item() const { return m_item; }
    std::optional<Book> book() const { return m_book; }
    std::optional<QString> lastSavedLocator() const { return m_lastSavedLocator; }

    // Where a loaded narration will start, as its screen shows it.
    struct RestingPlace {
        std::optional<QString> chapter;
        double elapsed = 0;
        std::optional<double> duration;
    };
    // What the media controls show, paused, until the narration speaks; a stop forgets it.
    void setRestingPlace(const RestingPlace &place);

signals:
    void stateChanged(const NarrationState &state);
    void voicesChanged();
    void rateChanged();
    void voiceIdentifierChanged();
    void segmentCountChanged();
    void pausesAtSegmentEndChanged();
    void volumeChanged();
    void languageChanged();
    void narratorChanged();
    void itemChanged();
    void bookChanged();
    // The narration reached its end (not emitted for a stop).
    void finished();
    // An audio-file narrator paused itself at a chapter end.
    void pausedAtSegmentEnd();

private:
    void narratorStateChanged(const NarrationState &state);
    void setState(const NarrationState &state);
    void setSegmentCount(int count);
    void applyVolume();
    void releaseNarrator();
    NowPlayingController::Handlers makeHandlers(bool withSeeking);

    QPointer<ReadingLocationStore> m_locations;
    QPointer<AppSettings> m_settings;
    NarratorFactory m_makeNarrator;
    NowPlayingController *m_nowPlaying;

    NarrationState m_state;
    QList<NarrationVoice> m_voices;
    double m_rate = 1.0;
    std::optional<QString> m_voiceIdentifier;
    int m_segmentCount = 0;
    bool m_pausesAtSegmentEnd = false;
    float m_volume = 1.0f;
    std::unique_ptr<Narrator> m_narrator;
    QString m_language = QStringLiteral("en-US");
    std::optional<NowPlayingController::Item> m_item;
    std::optional<Book> m_book;
    std::optional<QString> m_lastSavedLocator;
    std::optional<RestingPlace> m_restingPlace;
};
