#pragma once

#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ReadingLocationStore.h"

#include "CalibreKit/CalibreClient.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <QThreadPool>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

// Sends reading positions to the server for the position stores, one batch
// after another on its own worker, so a store that goes away (a new
// connection replaces it) hands over what it still has to push and its
// pushes finish after it. Quitting waits for them, a few seconds at most.
// Lives on the GUI thread.
class PendingPositionSender : public QObject
{
    Q_OBJECT
public:
    using Entries = QList<std::pair<ReadingLocationStore::Key, ReadingLocation>>;
    // What a batch left: entries that failed this time, and those the
    // server refuses for good (404, 403: the book or its format is gone).
    struct Outcome {
        Entries failed;
        Entries refused;
        // Why the last of the failed entries failed; none when none did.
        std::exception_ptr failure;
    };
    // Run on the worker for each entry the server took, even once its store
    // is gone, so quitting right after a push still knows it arrived.
    using Reached = std::function<void(const ReadingLocationStore::Key &, const ReadingLocation &)>;
    // Whether a failure of the server's answer will never change on retrying.
    static bool isRefusedForGood(const std::exception_ptr &error);

    // How long quitting the application waits for pushes under way.
    static constexpr std::chrono::milliseconds quitWait { 3000 };

    explicit PendingPositionSender(QObject *parent = nullptr);
    // Stops what is still sending and waits for the worker.
    ~PendingPositionSender() override;

    // The sender of the process, made on first use as a child of the
    // application, which it waits for (quitWait at most) when it quits.
    static PendingPositionSender &shared();

    // Sends each entry as device's with client to libraryID; the future gives
    // the entries that failed. Stops only when the sender finishes, never
    // with a store.
    QFuture<Outcome> send(const CalibreKit::CalibreClient &client, const std::optional<QString> &libraryID,
        const QString &device, const Entries &entries, Reached reached = {});

    // Takes over the positions a store could not push before it went away and
    // sends them at once; those that fail are dropped (their files keep them).
    void takeOver(const CalibreKit::CalibreClient &client, const std::optional<QString> &libraryID,
        const QString &device, const Entries &entries, Reached reached = {});

    // Waits up to timeout for every batch, then cancels what is left. True
    // when everything was sent or failed on its own; later batches are
    // cancelled at once.
    bool finish(std::chrono::milliseconds timeout);

private:
    QThreadPool m_pool;
    std::stop_source m_stop;
};
