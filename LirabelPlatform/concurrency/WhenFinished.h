#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <type_traits>
#include <utility>

// Runs done on context's thread once future finishes, unless context is gone
// by then (QFuture::then with a context asserts when the context dies first).
// done takes the result, or nothing for a QFuture<void>.
template <typename T, typename Done> void whenFinished(QFuture<T> future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
            watcher->deleteLater();
            if constexpr (std::is_void_v<T>)
                done();
            else
                done(watcher->result());
        });
    watcher->setFuture(future);
}

// Runs done with the result on context's thread once future has one, like
// QFuture::then(context, done) but safe when context goes first: a future
// that was cancelled or failed, or a context that is gone, runs nothing.
template <typename T, typename Done> void whenResultReady(QFuture<T> future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
            watcher->deleteLater();
            const QFuture<T> finished = watcher->future();
            if (finished.isCanceled() || finished.resultCount() == 0)
                return;
            std::optional<T> value;
            try {
                value = finished.result();
            } catch (...) {
                return;
            }
            done(*value);
        });
    watcher->setFuture(future);
}

// Runs done with the finished future itself on context's thread, whatever its
// end: a result, a cancellation or an exception, which done tells apart. Like
// the others, a context that is gone runs nothing.
template <typename T, typename Done> void whenSettled(QFuture<T> future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
            watcher->deleteLater();
            done(watcher->future());
        });
    watcher->setFuture(future);
}
