/*
 * Reads the conversion choices of a book, bringing format names to one letter case per list so
 * that later comparisons need not fold them.
 */
#include "CalibreKit/ConversionData.h"

#include "CalibreKit/WireFields.h"

namespace CalibreKit {

ConversionData ConversionData::fromJson(const QJsonObject &object)
{
    ConversionData data;
    // value_or returns the list by value, so the loop keeps it alive; no list means no formats.
    for (const QString &format :
         Wire::optionalStringList(object, QStringLiteral("input_formats")).value_or(QStringList()))
        data.inputFormats.append(format.toUpper());
    for (const QString &format :
         Wire::optionalStringList(object, QStringLiteral("output_formats")).value_or(QStringList()))
        data.outputFormats.append(format.toLower());
    if (const auto options = Wire::optionalObject(object, QStringLiteral("options"))) {
        for (auto it = options->constBegin(); it != options->constEnd(); ++it)
            data.options.insert(it.key(), JSONValue::fromJson(it.value()));
    }
    return data;
}

} // namespace CalibreKit
