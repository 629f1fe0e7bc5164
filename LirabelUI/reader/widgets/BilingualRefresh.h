#pragma once

#include "LirabelUI/core/NarrationSegment.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "LirabelUI/translation/BilingualPage.h"

// Keeps the bilingual page on the passage being read or heard: every request
// restarts a short wait, and only the last one gathers the sentences and
// loads them into the page. A cancelled or superseded rebuild loads nothing.
// The page knows a passage is on its way from the request on.
class BilingualRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce { 250 };

    // The sentences to show, gathered at the end of the wait; none loads nothing.
    using Gather = std::function<std::optional<QFuture<QList<NarrationSegment>>>()>;

    explicit BilingualRefresh(Gather gather, QObject *parent = nullptr);

    void setPage(BilingualPage *page) { m_page = page; }

    // Asks for a rebuild after the wait; a waiting or running one is dropped.
    void request();
    // Drops a waiting or running rebuild.
    void cancel();
    // True from a request until its load has been handed to the page.
    bool isPending() const { return m_pending; }

signals:
    // The page was given a new passage of count sentences.
    void loaded(int count);

private:
    void run();

    Gather m_gather;
    QPointer<BilingualPage> m_page;
    QTimer m_timer;
    quint64 m_generation = 0;
    bool m_pending = false;
};
