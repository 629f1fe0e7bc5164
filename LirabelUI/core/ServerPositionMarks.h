#pragma once

#include "LirabelUI/core/ReadingLocationStore.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// For each position slot of one server library, the server's record this
// computer last met: the one it pushed (device and locator; the server does
// not say when it stored it) or the one it read back (with the server's
// epoch). It is what tells a place read on another device from our own,
// without comparing two computers' clocks. Kept in "server-marks.json" of the
// library's positions folder. Safe from any thread: pushes are settled on
// the sender's worker.
class ServerPositionMarks
{
public:
    using Key = ReadingLocationStore::Key;

    // What the server holds for a slot, as it answered.
    struct Record {
        QString device;
        QString locator;
        std::optional<double> epoch;
        bool operator==(const Record &) const = default;
    };

    // The marks of the library whose positions folder is folder, read now.
    static std::shared_ptr<ServerPositionMarks> inFolder(const QString &folder);

    explicit ServerPositionMarks(QString path);

    std::optional<Record> mark(const Key &key) const;
    // Remembers record as the one last met for key; the file is rewritten
    // only when the mark changes.
    void remember(const Key &key, const Record &record);

    // The rule of "newer": the server's latest record is a place read
    // elsewhere exactly when it is not the record this computer last met for
    // the slot — not what it pushed (same device and locator) nor what it
    // read back (same device, locator and epoch). Without a mark (a slot
    // never synced from this computer) only a place other than the local
    // one counts. Clocks play no part: calibre-server stamps records with
    // its own clock, and our positions' dates are never compared with it.
    static bool isNewToUs(
        const Record &server, const std::optional<Record> &mark, const std::optional<QString> &localLocator);

private:
    void load();

    QString m_path;
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_marks;
    // A file that could not be read is never written over.
    bool m_readOnly = false;
};
