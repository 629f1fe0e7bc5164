#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>

class LirabelApplication;
class QTimer;
class ReadingLocationStore;
class ServerUnreachableLine;

// Tells the user, on the library's line, that the server of the settings
// cannot be reached (at start, on a connection, or when a reading position
// could not be pushed while reading), and tries again: when asked, when the
// network comes back, and by itself after a wait that doubles at each
// failure. A connection made again sends the positions kept meanwhile.
class ServerReachability : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetryWait { 5000 };
    static constexpr std::chrono::milliseconds longestRetryWait { 300000 };

    ServerReachability(LirabelApplication *app, ServerUnreachableLine *line,
        std::chrono::milliseconds firstWait = firstRetryWait, QObject *parent = nullptr);

    // Follows the positions store in use; called whenever a connection is applied.
    void followPositions();

private:
    void showConnectionState();
    // Whether places read here are listed as owed to the server of the settings.
    bool owesPlaces() const;
    // True for a failure of the exchange itself: no server answered.
    static bool isOutOfReach(const std::exception_ptr &failure);
    void retry();
    // Tries again after the current wait, which then doubles.
    void scheduleRetry();
    // Connects again (or sends again, when only a push failed), without a word.
    void retryQuietly();
    // Once connected: what the server missed meanwhile goes now.
    void sendWhenConnected();

    LirabelApplication *m_app;
    QTimer *m_retryTimer;
    std::chrono::milliseconds m_firstWait;
    std::chrono::milliseconds m_wait;
    ServerUnreachableLine *m_line;
    QPointer<ReadingLocationStore> m_positions;
};
