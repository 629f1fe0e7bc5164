#pragma once

#include <QList>
#include <QString>

// Dotted version texts compared number by number.
namespace VersionNumber {

// The numbers of a version: pieces between dots, empty ones dropped; a piece
// that is not a signed decimal integer within 64 bits counts as 0.
QList<qint64> components(const QString &version);

// True when newer is strictly greater; missing trailing pieces count as 0.
bool isNewer(const QString &newer, const QString &older);

} // namespace VersionNumber
