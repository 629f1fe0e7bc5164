#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>

class QSettings;

// Writes the settings typed key by key (an address, a user name) to the
// defaults file once typing pauses, on a worker: each write of the file
// ends in a flush to disk, tens of milliseconds on a busy disk, which must
// never fall between two keys on the GUI thread. Lives on the GUI thread.
class TypedSettingsWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds typingPause { 300 };

    // Writes into the file defaults reads from; defaults outlives the writer.
    explicit TypedSettingsWriter(QSettings *defaults, QObject *parent = nullptr);
    // Writes what still waits, at once.
    ~TypedSettingsWriter() override;

    // Keeps value for key; the file gets it once typing has paused.
    void write(const QString &key, const QVariant &value);
    // Writes what waits now, on this thread, after the write under way.
    void flush();

private:
    void startWrite();

    QSettings *m_defaults;
    QTimer m_pause;
    QHash<QString, QVariant> m_waiting;
    QFuture<void> m_writing;
};
