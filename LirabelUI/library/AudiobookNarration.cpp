// The audiobook as narration segments; kept apart so that only this file
// needs the narration value types.
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/library/Audiobook.h"

#include <QDir>
#include <QUrl>

// Builds one segment per track in track order, so a segment's index is also its track's. The
// durations are gathered first because the progression of each track start is computed from the
// whole list; an unknown duration stays an empty optional. An audiobook without tracks gives an
// empty list.
QList<NarrationSegment> Audiobook::narrationSegments(const QString &folder) const
{
    QList<std::optional<double>> durations;
    for (const Track &track : tracks)
        durations.append(track.duration);
    QList<NarrationSegment> segments;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track &track = tracks[i];
        NarrationSegment segment;
        segment.text = track.title;
        segment.locator = AudiobookPosition(i, 0).locator();
        segment.progression = progression(i, 0, durations);
        segment.audioURL = QUrl::fromLocalFile(QDir(folder).filePath(track.file));
        segment.duration = track.duration;
        segment.audioStart = track.start;
        segments.append(segment);
    }
    return segments;
}
