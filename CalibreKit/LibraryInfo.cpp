/*
 * Converts the library listing between its JSON object and a LibraryInfo; reading throws at the
 * first key that fails, so no half-filled value is returned, and writing uses the same two keys.
 */
#include "CalibreKit/LibraryInfo.h"

#include "CalibreKit/WireFields.h"

namespace CalibreKit {

LibraryInfo LibraryInfo::fromJson(const QJsonObject &object)
{
    LibraryInfo info;
    // Wire::fail must not return here, since the map is dereferenced right after the test.
    const auto map = Wire::optionalStringMap(object, QStringLiteral("library_map"));
    if (!map)
        Wire::fail(QStringLiteral("library_map"), QStringLiteral("objet de textes"));
    info.libraryMap = *map;
    info.defaultLibrary = Wire::requiredString(object, QStringLiteral("default_library"));
    return info;
}

QJsonObject LibraryInfo::toJson() const
{
    QJsonObject map;
    for (auto it = libraryMap.constBegin(); it != libraryMap.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("library_map"), map},
                       {QStringLiteral("default_library"), defaultLibrary}};
}

} // namespace CalibreKit
