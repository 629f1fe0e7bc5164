#include "LirabelUI/digests/DigestBookText.h"

#include <QStringList>

#include <limits>

QFuture<QString> DigestBookText::fromPDF(const SegmentSource &source, DigestScope scope)
{
    const std::optional<int> fromPage = scope == DigestScope::fromCurrentPosition ? std::nullopt : std::optional(0);
    return source(fromPage, std::numeric_limits<int>::max())
        .then([](const QList<NarrationSegment> &segments) {
            QStringList texts;
            texts.reserve(segments.size());
            // A segment not found in its page says the page has no text:
            // nothing of the book to summarise.
            for (const NarrationSegment &segment : segments) {
                if (segment.sourceRange)
                    texts.append(segment.text);
            }
            return texts.join(QLatin1Char('\n'));
        });
}
