#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
#include <list>
#include <optional>
#include <mutex>

// The translations already produced, kept in memory and in "translations.json"
// so that a sentence is never sent to an engine twice. Safe to use from any
// thread; the file is read on first use and written only by save(), so callers
// on the GUI thread run those first calls on a worker.
class TranslationCache
{
public:
    struct Entry {
        QString text;   // the translation
        QString engine; // the engine that produced it
        QDateTime at;   // when it was stored

        bool operator==(const Entry &other) const;
    };

    // An empty cache over file (the default "Lirabel/translations.json" under
    // Application Support when empty); nothing is read yet.
    explicit TranslationCache(const QString &file = {}, int memoryLimit = 5000);

    TranslationCache(const TranslationCache &) = delete;
    TranslationCache &operator=(const TranslationCache &) = delete;

    // The entry last stored for this engine, target and (trimmed) text, if any.
    std::optional<Entry> entry(const QString &text, const QString &target, const QString &engine);

    // Stores a translation in memory, first dropping the oldest entry when the
    // limit is reached; the file is not written.
    void store(const QString &translation, const QString &text, const QString &target,
               const QString &engine);

    // Writes the whole cache to its file, atomically, when something changed.
    // False when changes did not reach the file (they stay for the next save);
    // a file that could not be read is never written over unless kept aside first.
    bool save();

    // The number of entries held.
    int count();

    // Empties the cache and saves at once.
    void clear();

    // The file backing the cache.
    QString file() const;

    // Lower-case hex SHA-256 of "engine|target|trimmed text".
    static QString key(const QString &text, const QString &target, const QString &engine);

    // The default location of the cache file.
    static QString defaultFile();

private:
    struct Slot {
        Entry entry;
        std::list<QString>::iterator age; // position in m_ages, oldest first
    };

    void loadLocked();
    void insertLocked(const QString &key, Entry entry);
    void removeOldestLocked();

    const QString m_file;
    const int m_memoryLimit;

    mutable std::mutex m_mutex; // guards everything below
    QHash<QString, Slot> m_memory;
    std::list<QString> m_ages;
    bool m_dirty = false;
    bool m_loaded = false;
    quint64 m_snapshot = 0;     // generation of the latest snapshot taken for a save

    std::mutex m_writeMutex; // serialises file writes, taken without m_mutex
    quint64 m_written = 0;   // generation of the snapshot last written
    // The file on disk held data we could not read: keep a copy before replacing it.
    std::atomic<bool> m_keepOldFile = false;
    std::atomic<bool> m_fileUnreadable = false; // never written over while it is there
};
