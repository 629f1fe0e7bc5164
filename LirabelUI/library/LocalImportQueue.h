#pragma once

#include "LirabelUI/library/LocalBook.h"
#include "LirabelUI/library/LocalImportContext.h"

#include <QFuture>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <stop_token>

// The on-device library's imports, one at a time so two never share an
// identifier or a folder: the blocking part of each runs on a worker, the
// book it brings is recorded on the GUI thread, and the book being imported
// is shown meanwhile. Lives on the GUI thread.
class LocalImportQueue : public QObject
{
    Q_OBJECT

public:
    // The blocking part of one import, for a worker.
    using Work = std::function<PreparedLocalImport(
        const LocalImportContext &context, std::stop_token stop, const LocalImportEvents &events)>;
    // What the library is when an import's turn comes.
    using Context = std::function<LocalImportContext()>;
    // Takes in what a worker prepared; throws when it cannot be kept.
    using Record = std::function<LocalBook(PreparedLocalImport prepared)>;

    // A book file being imported, known before its copy is complete. It is
    // not in the library, nor in its catalogue, until the copy is whole on disk.
    struct ImportingBook {
        LocalBook book;
        qint64 copied = 0;
        qint64 total = 0;
        // How far the copy is, from 0 to 1.
        double fraction() const { return total > 0 ? double(copied) / double(total) : 0.0; }
    };

    // Workers give up once stop is requested; their results are then dropped.
    LocalImportQueue(Context context, Record record, std::stop_token stop, QObject *parent = nullptr);

    // Queues an import; it starts at the next resume() unless one is running.
    // The future gives the recorded entry, or fails with what work or record threw.
    QFuture<LocalBook> enqueue(Work work);
    // Starts the next import waiting, unless one is running.
    void resume();

    // True while an import is running or waiting.
    bool isImporting() const { return m_running || !m_waiting.empty(); }
    const std::optional<ImportingBook> &importingBook() const { return m_importing; }

    // Undoes the files of an import that will not be recorded: the copy still
    // waiting under its staging name, or the one that took its place.
    static void discard(const PreparedLocalImport &prepared);

signals:
    // A book started or ended being imported (importingBook).
    void importingBookChanged();
    // The copy of the book being imported went on.
    void importProgressChanged();

private:
    void startNext();
    // The worker's events, posted to this thread for the import of generation.
    LocalImportEvents events(quint64 generation);
    void showImporting(quint64 generation, const LocalBook &book);
    void showProgress(quint64 generation, qint64 copied, qint64 total);
    // Ends the shown import, if any, telling observers.
    void endImporting();

    Context m_context;
    Record m_record;
    std::stop_token m_stop;
    bool m_running = false;
    quint64 m_generation = 0;
    std::optional<ImportingBook> m_importing;
    std::deque<std::function<void()>> m_waiting;
};
