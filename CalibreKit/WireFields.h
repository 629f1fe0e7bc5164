#pragma once

#include "CalibreKit/WireDecodingError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads of wire-model keys: a missing key and a null read alike as
// absent; a present value of the wrong type throws WireDecodingError.
namespace CalibreKit::Wire {

// Throws the decoding error for key with what was expected there.
[[noreturn]] void fail(const QString &key, const QString &expected);

// The value under key, or none when missing or null.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key);

std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
std::optional<double> optionalDouble(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
std::optional<QStringList> optionalStringList(const QJsonObject &object, const QString &key);
std::optional<QMap<QString, QString>> optionalStringMap(const QJsonObject &object, const QString &key);
std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);

QString requiredString(const QJsonObject &object, const QString &key);
qint64 requiredInteger(const QJsonObject &object, const QString &key);
bool requiredBool(const QJsonObject &object, const QString &key);

// Reads one JSON number as an exact integer.
std::optional<qint64> integerValue(const QJsonValue &value);

} // namespace CalibreKit::Wire
