/*
 * Debounces rebuilds of a page and drops outdated results by means of a generation counter.
 * request and cancel both advance it; run remembers its value, starts the gathering and loads the
 * result only if the value still matches.
 */
#include "LirabelUI/reader/widgets/BilingualRefresh.h"

#include "LirabelUI/translation/BilingualPage.h"

#include <QFutureWatcher>

BilingualRefresh::BilingualRefresh(Gather gather, QObject *parent)
    : QObject(parent)
    , m_gather(std::move(gather))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(debounce);
    connect(&m_timer, &QTimer::timeout, this, &BilingualRefresh::run);
}

void BilingualRefresh::request()
{
    ++m_generation;
    m_pending = true;
    if (m_page)
        m_page->expectPassage();
    // Restarting a running timer begins the full 250 ms again, so requests at 0 and 100 ms gather
    // once, at about 350 ms.
    m_timer.start();
}

void BilingualRefresh::cancel()
{
    ++m_generation;
    m_pending = false;
    m_timer.stop();
    if (m_page)
        m_page->dropExpectedPassage();
}

void BilingualRefresh::run()
{
    const quint64 generation = m_generation;
    const auto gathering = m_gather ? m_gather() : std::nullopt;
    if (!gathering) {
        m_pending = false;
        if (m_page)
            m_page->dropExpectedPassage();
        return;
    }
    auto *watcher = new QFutureWatcher<QList<NarrationSegment>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A superseded result leaves m_pending alone, because it now belongs to the newer request.
        if (generation != m_generation || !m_page)
            return;
        m_pending = false;
        const QFuture<QList<NarrationSegment>> future = watcher->future();
        // A cancelled or resultless future has nothing to read, so the page gets an empty list and
        // loaded reports 0.
        const QList<NarrationSegment> segments
            = future.isCanceled() || future.resultCount() == 0 ? QList<NarrationSegment>() : future.result();
        m_page->load(segments);
        emit loaded(int(segments.size()));
    });
    watcher->setFuture(*gathering);
}
