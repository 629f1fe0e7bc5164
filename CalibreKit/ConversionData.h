#pragma once

#include "CalibreKit/JSONValue.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace CalibreKit {

// The reply of /conversion/book-data: what a book converts from and to.
struct ConversionData
{
    QStringList inputFormats;  // upper-cased
    QStringList outputFormats; // lower-cased
    QMap<QString, JSONValue> options;

    static ConversionData fromJson(const QJsonObject &object);

    friend bool operator==(const ConversionData &, const ConversionData &) = default;
};

} // namespace CalibreKit
