#pragma once

#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/widgets/AudiobookIntentRouting.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class AudiobookCarMode;
class CoverProvider;
class ReadingLocationStore;
class SleepTimer;

// The audiobook screen without its widgets: the screen's own player and sleep
// timer, the loaded chapters and every operation its controls run. GUI thread only.
class AudiobookPlayback : public QObject
{
    Q_OBJECT

public:
    // What the screen is given; the stores are the application's, never owned.
    struct Services {
        ReadingLocationStore *locations = nullptr;
        AppSettings *settings = nullptr;
        // The book's cover bytes (empty for none); none: no cover is looked up.
        std::function<QFuture<QByteArray>(const LibraryBook &)> cover;
        AudiobookCarMode *carMode = nullptr; // none: no car mode offered
        AudiobookIntentRouting routeIntents; // none: the voice shortcuts are not routed
        NarrationPlayer::NarratorFactory makeNarrator = NarrationPlayer::defaultNarratorFactory;
    };

    // The cover lookup of a provider, for Services::cover.
    static std::function<QFuture<QByteArray>(const LibraryBook &)> coversFrom(
        std::shared_ptr<const CoverProvider> covers);

    // A screen for the audiobook folder of a book.
    AudiobookPlayback(qint64 bookID, const QString &folder, const LibraryBook &book, Services services,
        QObject *parent = nullptr);
    ~AudiobookPlayback() override;

    static constexpr const char *format = "AUDIOBOOK";

    // The load sequence, run each time the screen comes on screen: reads the
    // folder once (on a worker, started at construction), fetches the cover,
    // loads the player and routes the voice shortcuts. A screen closed in
    // between stops it where it is.
    void load();
    // Whether the folder has been read (with or without audio).
    bool isRead() const { return m_read; }

    // Loads the player with the chapters and the stored speed, without playing.
    void startPlayback();
    AudiobookPosition currentPosition() const;
    QString chapterTitle() const;
    // The current chapter's length; absent when unknown, possibly not finite.
    std::optional<double> chapterDuration() const;
    // What is left of the whole book at the current speed.
    std::optional<double> remainingTime() const;
    void seek(qint64 track, double seconds);
    void seekWithinChapter(double seconds);
    void skip(double delta);
    void previousChapter();
    void nextChapter();
    void togglePlayPause();
    // Run when the screen goes away: the timer off, the player stopped, the
    // shortcuts cleared, a load under way dropped. The driving mode goes on.
    void teardown();

    // The stored speed; choosing one stores it and passes it to the player.
    double rate() const { return m_rate; }
    void chooseRate(double rate);
    void applyRate();

    // Stops the screen's narration and hands the book to the car mode.
    void startDriving();
    bool isShowingDriving() const { return m_showingDriving; }
    // The car screen closed: the screen's player is loaded again, idle.
    void drivingClosed();
    void routeIntents();

    // The slider's value while it is dragged.
    std::optional<double> scrubbing() const { return m_scrubbing; }
    void setScrubbing(std::optional<double> seconds);
    // The time the elapsed text shows: the dragged value, else the position's.
    double displayedSeconds() const;

    bool isSpeaking() const { return m_player->state().isSpeaking(); }
    const std::optional<Audiobook> &audiobook() const { return m_audiobook; }
    const QList<NarrationSegment> &segments() const { return m_segments; }
    std::optional<QByteArray> artwork() const { return m_artwork; }
    const LibraryBook &book() const { return m_book; }
    bool hasCarMode() const { return m_services.carMode != nullptr; }
    AudiobookCarMode *carMode() const { return m_services.carMode; }
    NarrationPlayer *player() const { return m_player; }
    SleepTimer *sleepTimer() const { return m_sleepTimer; }

signals:
    // The folder has been read: the chapters (maybe none) are known.
    void audiobookRead();
    void artworkChanged();
    // Anything the position texts show may have changed.
    void positionChanged();
    void rateChanged();
    void showingDrivingChanged(bool showing);

private:
    // What the worker reads of the folder.
    struct FolderRead {
        std::optional<Audiobook> audiobook;
        QList<NarrationSegment> segments;
    };

    void readFolder();
    void folderRead(const FolderRead &read);
    void awaitCover(quint64 generation);
    void finishLoad(quint64 generation);
    void setShowingDriving(bool showing);
    std::optional<QString> authorText() const;
    VoiceIntentHandlers playerHandlers();

    qint64 m_bookID;
    QString m_folder;
    LibraryBook m_book;
    Services m_services;
    NarrationPlayer *m_player;
    SleepTimer *m_sleepTimer;
    std::optional<Audiobook> m_audiobook;
    QList<NarrationSegment> m_segments;
    std::optional<QByteArray> m_artwork;
    std::optional<double> m_scrubbing;
    bool m_showingDriving = false;
    bool m_read = false;
    bool m_reading = false;
    bool m_open = false;
    std::optional<QFuture<QByteArray>> m_cover; // the lookup of the current load sequence
    double m_rate = 1.0;
    // Bumped by every load and teardown, so that a late result of an old
    // sequence (the folder or the cover) changes nothing.
    quint64 m_generation = 0;
};
