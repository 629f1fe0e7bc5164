#pragma once

#include <QString>

// A book file ready to open: what the book sheet hands to the reader or
// audiobook screen once the preparation is ready.
struct ReadableFile {
    qint64 bookID = 0;
    QString url; // the local file, or the audiobook folder
    QString format; // as the preparation gives it ("PDF", "AUDIOBOOK")
    QString title;

    bool operator==(const ReadableFile &) const = default;
};
