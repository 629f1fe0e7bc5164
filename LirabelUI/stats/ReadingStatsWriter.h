#pragma once

#include "LirabelUI/stats/ReadingStatsSnapshot.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <optional>

// Writes the statistics file on a worker thread so that a save never holds
// up the GUI thread (the reading clock saves every 30 s). Writes run one at
// a time in submission order; a state replaced before its write started is
// skipped, so the file always ends with the newest state. Lives on the GUI
// thread; written() arrives there.
class ReadingStatsWriter : public QObject
{
    Q_OBJECT

public:
    explicit ReadingStatsWriter(QString path, QObject *parent = nullptr);
    // Waits for the write under way and the one queued behind it.
    ~ReadingStatsWriter() override;

    QString path() const { return m_path; }

    // Queues the state for writing, replacing a state not yet started.
    void submit(ReadingStatsSnapshot contents);

    // Blocks until every submitted state is on disk or has failed; for
    // shutdown and tests only. written() of those writes is still queued.
    void waitForIdle();

signals:
    // One finished write: ok, or the reason it failed.
    void written(bool ok, const QString &error);

private:
    void drain();

    const QString m_path;
    QThreadPool m_pool;
    QMutex m_mutex;
    std::optional<ReadingStatsSnapshot> m_next;
    bool m_draining = false;
};
