#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace CalibreKit {

// The reply of /ajax/library-info: every library and the default one.
struct LibraryInfo
{
    QMap<QString, QString> libraryMap; // identifier -> display name
    QString defaultLibrary;

    // Throws WireDecodingError when a required key is missing or mistyped.
    static LibraryInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const LibraryInfo &, const LibraryInfo &) = default;
};

} // namespace CalibreKit
