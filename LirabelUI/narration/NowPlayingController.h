#pragma once

#include "LirabelPlatform/mediasession/MediaSessionInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Connects one narration player to the system's media controls: publishes
// what is playing and routes the media commands to the player's handlers.
// Every controller registers with the one process-wide media session, so
// clearing one never takes the commands away from another.
class NowPlayingController : public QObject
{
    Q_OBJECT

public:
    // What is being listened to.
    struct Item {
        QString title;
        std::optional<QString> author;
        std::optional<QString> chapter;   // chapter title, or the sentence being spoken
        std::optional<QByteArray> artwork; // cover image bytes
        std::optional<double> elapsed;
        std::optional<double> duration;

        bool operator==(const Item &) const = default;
    };

    // The player's answers to the media commands; skip and seek only when it can seek.
    struct Handlers {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> toggle;
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void(double seconds)> skip;
        std::function<void(double seconds)> seek;
    };

    explicit NowPlayingController(QObject *parent = nullptr);
    ~NowPlayingController() override;

    // Takes these handlers and makes this controller the one the media commands reach.
    void registerHandlers(const Handlers &handlers);

    // Replaces what the media controls show for this controller.
    void update(const Item &item, bool isPlaying, double rate);

    // Withdraws this controller's commands and now-playing record.
    void clear();

    bool isRegistered() const { return m_isRegistered; }
    const std::optional<Handlers> &handlers() const { return m_handlers; }

    // The record published for an item: live stream without a duration, rate 0 when not playing.
    static MediaSessionInfo record(const Item &item, bool isPlaying, double rate);

    // A local image file holding the artwork, or nothing when the bytes are no image.
    static std::optional<QString> artworkFile(const QByteArray &bytes);

private:
    std::optional<Handlers> m_handlers;
    bool m_isRegistered = false;
};
