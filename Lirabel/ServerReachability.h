#pragma once

#include <QObject>
#include <QPointer>

#include <exception>

class LirabelApplication;
class ReadingLocationStore;
class ServerUnreachableLine;

// Tells the user, on the library's line, that the server of the settings
// cannot be reached (at start, on a connection, or when a reading position
// could not be pushed while reading), and tries again when asked: a
// connection made again sends the positions kept meanwhile.
class ServerReachability : public QObject
{
    Q_OBJECT
public:
    ServerReachability(LirabelApplication *app, ServerUnreachableLine *line, QObject *parent = nullptr);

    // Follows the positions store in use; called whenever a connection is applied.
    void followPositions();

private:
    void showConnectionState();
    // True for a failure of the exchange itself: no server answered.
    static bool isOutOfReach(const std::exception_ptr &failure);
    void retry();

    LirabelApplication *m_app;
    ServerUnreachableLine *m_line;
    QPointer<ReadingLocationStore> m_positions;
};
