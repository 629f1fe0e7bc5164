#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/digests/DigestPlan.h"

#include <QFuture>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One thing to listen to in the car: a spoken digest of a book, or the book
// itself (narrated text or its own audio). Equal by id alone.
struct DrivingItem {
    // What the item is; a digest carries its plan.
    struct Kind {
        enum class Case { digest, book, audiobook };
        Case kind = Case::book;
        DigestPlan plan; // meaningful for a digest only

        static Kind digest(const DigestPlan &plan) { return { Case::digest, plan }; }
        static Kind book() { return { Case::book, {} }; }
        static Kind audiobook() { return { Case::audiobook, {} }; }

        bool operator==(const Kind &other) const
        {
            return kind == other.kind && (kind != Case::digest || plan == other.plan);
        }
    };

    // Yields the item's segments when it is about to play; never fails.
    using SegmentProvider = std::function<QFuture<QList<NarrationSegment>>()>;

    QString id;
    Kind kind;
    qint64 bookID = 0;
    QString title;
    QString subtitle;
    std::optional<int> estimatedMinutes;
    SegmentProvider segments;
    QString language;

    // A provider's result that is there at once.
    static QFuture<QList<NarrationSegment>> readySegments(const QList<NarrationSegment> &segments);

    DrivingItem() = default;
    DrivingItem(QString id, Kind kind, qint64 bookID, QString title, QString subtitle,
        std::optional<int> estimatedMinutes, QString language, SegmentProvider segments);

    // The position format the item plays under: "book", "AUDIOBOOK" or "digest-<plan key>".
    QString locationFormat() const;
    // The format of a narrated book's place in the car ("book"): its
    // locators are the reader's own, a PDF's page indices.
    static QString bookLocationFormat() { return QStringLiteral("book"); }
    bool isDigest() const { return kind.kind == Kind::Case::digest; }
    bool isAudiobook() const { return kind.kind == Kind::Case::audiobook; }

    bool operator==(const DrivingItem &other) const { return id == other.id; }
};

size_t qHash(const DrivingItem::Kind &kind, size_t seed = 0) noexcept;
inline size_t qHash(const DrivingItem &item, size_t seed = 0) noexcept
{
    return qHash(item.id, seed);
}
