#include "LirabelUI/digests/DigestBookText.h"

#include "LirabelUI/reader/PDFNarrationSource.h"

#include <QStringList>

#include <limits>

QFuture<QString> DigestBookText::fromPDF(const PDFNarrationSource &source, DigestScope scope)
{
    return source(scope == DigestScope::fromCurrentPosition, std::numeric_limits<int>::max())
        .then([](const QList<NarrationSegment> &segments) {
            QStringList texts;
            texts.reserve(segments.size());
            for (const NarrationSegment &segment : segments)
                texts.append(segment.text);
            return texts.join(QLatin1Char('\n'));
        });
}
