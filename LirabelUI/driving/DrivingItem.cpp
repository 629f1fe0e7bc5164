/*
 * Builds the items of the car's queue, names the format their positions are kept under, and wraps
 * segments already at hand as a finished future.
 */
#include "LirabelUI/driving/DrivingItem.h"

#include <QPromise>

QFuture<QList<NarrationSegment>> DrivingItem::readySegments(const QList<NarrationSegment> &segments)
{
    // The whole list is one result, so even an empty list gives a future with a result count of 1,
    // which DrivingMode::playCurrent() takes at once.
    QPromise<QList<NarrationSegment>> promise;
    promise.start();
    promise.addResult(segments);
    promise.finish();
    return promise.future();
}

DrivingItem::DrivingItem(QString id, Kind kind, qint64 bookID, QString title, QString subtitle,
    std::optional<int> estimatedMinutes, QString language, SegmentProvider segments)
    : id(std::move(id))
    , kind(kind)
    , bookID(bookID)
    , title(std::move(title))
    , subtitle(std::move(subtitle))
    , estimatedMinutes(estimatedMinutes)
    , segments(std::move(segments))
    , language(std::move(language))
{
}

QString DrivingItem::locationFormat() const
{
    switch (kind.kind) {
    case Kind::Case::digest:
        return QStringLiteral("digest-") + kind.plan.key();
    case Kind::Case::audiobook:
        return QStringLiteral("AUDIOBOOK");
    case Kind::Case::book:
        break;
    }
    return bookLocationFormat();
}

size_t qHash(const DrivingItem::Kind &kind, size_t seed) noexcept
{
    // Kind's equality ignores the plan outside digests, so the hash must leave it out there too,
    // or equal kinds could hash differently.
    if (kind.kind == DrivingItem::Kind::Case::digest)
        return qHashMulti(seed, int(kind.kind), kind.plan);
    return qHashMulti(seed, int(kind.kind));
}
