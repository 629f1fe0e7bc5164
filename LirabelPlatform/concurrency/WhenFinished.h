#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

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
