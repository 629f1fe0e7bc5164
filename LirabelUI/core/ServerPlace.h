#pragma once

#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ThisComputer.h"

#include "CalibreKit/ReadingPosition.h"

#include <QList>
#include <QString>

#include <optional>

// A place as the server keeps it for one device. calibre-server keeps, per
// device, a location text ("cfi"), a fraction and the time it stored the
// record, which is when it was sent, not when it was read: the reading's own
// time, on the server's time line (ServerTimeLine), travels in the location
// text after the locator, so a place read offline and sent a day later still
// says when it was read.
struct ServerPlace {
    // updatedAt: when it was read, on the server's clock.
    ReadingLocation location;
    QString device;

    // The location text of a place: its locator, then when it was read.
    static QString locationText(const ReadingLocation &location);
    // The place a record holds; nothing without a locator. A record without
    // the reading's time (another program, an earlier Lirabel) counts as read
    // when the server stored it.
    static std::optional<ServerPlace> from(const CalibreKit::ReadingPosition &position);
    // The most recently read of the records, whatever the order the server
    // lists them in; the first of equal times.
    static std::optional<ServerPlace> latest(const QList<CalibreKit::ReadingPosition> &positions);
};

// What becomes of this computer's place of a book when the server's latest
// record of it is known. The later reading wins, whoever wrote it; no clock
// of this computer is read: both times lie on the server's time line.
namespace PlaceConflict {

enum class Verdict {
    // This computer's place stands (and is sent if it is owed).
    localStands,
    // The server holds this place, read then or later: nothing is owed.
    same,
    // The server's place was read later (or there is no place here): it
    // replaces this computer's, which is offered as the way back.
    adoptServer,
    // The server's place was read later, but the reader turned pages since
    // asking: the page reached stands, the server's is offered.
    offerServer,
};

// What this computer knows of its own place besides when it was read.
struct LocalState {
    // Saved here and not yet known to have reached the server: this
    // computer's record there was sent before it, whatever the dates say
    // (a place read offline, dated on the wall clock or a kept offset, may
    // date a little before a record dated on a measure of the server's clock).
    bool owed = false;
    // The reader turned pages since the server was asked.
    bool turnedSince = false;
};

// local: this computer's place, if any; server: the server's latest record,
// if any; here: this computer. A record of this computer read later than its
// place replaces it too (its file could not be written), unless that place
// is owed; one it wrote before it had a name of its own never does
// (ThisComputer::wroteBeforeItsName).
Verdict decide(const std::optional<ReadingLocation> &local, const std::optional<ServerPlace> &server,
    const ThisComputer &here, LocalState state = {});

} // namespace PlaceConflict
