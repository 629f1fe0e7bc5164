#include "LirabelUI/core/ServerPlace.h"

namespace {
// Between the locator and the time it was read.
const QString readMarker = QStringLiteral("|lu=");
const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

// The time after the marker, in UTC ("…Z"); invalid when it is not one.
// Read as UTC from the start: read as a local time, the hour a clock skips
// in spring would not exist.
QDateTime readTime(const QString &text)
{
    if (!text.endsWith(QLatin1Char('Z')))
        return {};
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

const QDateTime &distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}
} // namespace

QString ServerPlace::locationText(const ReadingLocation &location)
{
    if (!location.updatedAt.isValid())
        return location.locator;
    return location.locator + readMarker + location.updatedAt.toUTC().toString(timeFormat);
}

std::optional<ServerPlace> ServerPlace::from(const CalibreKit::ReadingPosition &position)
{
    // The server gives back only the location text; "pos" is ours when a
    // record never went through a server.
    QString text = position.cfi.value_or(QString());
    if (text.isEmpty())
        text = position.locator().value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    ServerPlace place;
    place.device = position.device;
    place.location.progression = position.posFrac;
    place.location.updatedAt = position.storedAt().value_or(distantPast());
    place.location.locator = text;
    const qsizetype marker = text.lastIndexOf(readMarker);
    if (marker >= 0) {
        const QDateTime readAt = readTime(text.mid(marker + readMarker.size()));
        if (readAt.isValid()) {
            place.location.locator = text.left(marker);
            place.location.updatedAt = readAt;
        }
    }
    if (place.location.locator.isEmpty())
        return std::nullopt;
    return place;
}

std::optional<ServerPlace> ServerPlace::latest(const QList<CalibreKit::ReadingPosition> &positions)
{
    std::optional<ServerPlace> latest;
    for (const CalibreKit::ReadingPosition &position : positions) {
        const auto place = from(position);
        if (place && (!latest || place->location.updatedAt > latest->location.updatedAt))
            latest = place;
    }
    return latest;
}

PlaceConflict::Verdict PlaceConflict::decide(const std::optional<ReadingLocation> &local,
    const std::optional<ServerPlace> &server, const ThisComputer &here, LocalState state)
{
    if (!server)
        return Verdict::localStands;
    if (!local)
        return Verdict::adoptServer;
    // The server holds this page from this reading or a later one. One it
    // holds from an earlier reading is not this one: another computer's
    // reading in between would win over the page, so this one is still owed.
    if (server->location.locator == local->locator && !(local->updatedAt > server->location.updatedAt))
        return Verdict::same;
    const bool olderOfItsOwn = here.wroteBeforeItsName(*server) || (state.owed && here.wrote(*server));
    if (olderOfItsOwn || !(server->location.updatedAt > local->updatedAt))
        return Verdict::localStands;
    return state.turnedSince ? Verdict::offerServer : Verdict::adoptServer;
}
