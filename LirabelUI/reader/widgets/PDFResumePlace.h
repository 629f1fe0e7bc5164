#pragma once

#include "LirabelUI/core/ReadingLocation.h"

#include <QString>

#include <optional>

class ReadingLocationStore;

// Where a PDF opens. Two records name its pages: the reader's own (its
// format's, which the reader's listening shares) and car mode's, the page it
// read the book aloud to. The later one is the place, as it is for the
// library's card, which shows the latest record of the book: the book opens
// where its card says, and a lost own record never sends it back to the
// first page while car mode's is there.
struct PDFResumePlace {
    std::optional<ReadingLocation> location;
    // This computer's place that a later reading elsewhere replaced, kept in
    // the own record as the way back.
    std::optional<ReadingLocation> replaced;
    // The place is car mode's, later than the reader's own.
    bool fromCarMode = false;

    static PDFResumePlace of(const ReadingLocationStore &store, qint64 bookID, const QString &format);
};
