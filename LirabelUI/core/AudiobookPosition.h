#pragma once

#include <QList>
#include <QString>

#include <optional>

// A place in an audiobook, written as the locator "audio:<track>@<seconds>".
struct AudiobookPosition {
    qint64 track = 0; // never negative
    double seconds = 0; // finite, never negative

    // A position with a negative track, or non-finite or negative seconds, set to 0.
    AudiobookPosition(qint64 track = 0, double seconds = 0);

    // Parses a locator; absent for anything that is not "audio:<integer>@<number>".
    static std::optional<AudiobookPosition> fromLocator(const QString &locator);

    // The locator, with the seconds rounded down to a whole number.
    QString locator() const;
    // The locator with the seconds to the millisecond ("audio:1@7.25"), for a
    // place that must be found again exactly.
    QString exactLocator() const;

    // The place of a track time in the whole book, from 0 to 1; absent when a
    // duration is missing, the index is out of range or the total is not positive.
    static std::optional<double> progression(
        qint64 track, double seconds, const QList<std::optional<double>> &durations);

    bool operator==(const AudiobookPosition &) const = default;
};
