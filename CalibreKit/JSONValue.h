#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace CalibreKit {

// Any JSON value whose shape the client does not model, read and written as
// the bare value. Numbers are doubles. Copies share their immutable children.
class JSONValue
{
public:
    enum class Kind { null, boolean, number, string, array, object };
    using Array = QList<JSONValue>;
    using Object = QMap<QString, JSONValue>;

    // The null value.
    JSONValue();
    JSONValue(std::nullptr_t);
    JSONValue(bool value);
    JSONValue(double value);
    JSONValue(int value);
    JSONValue(qint64 value);
    JSONValue(const QString &value);
    JSONValue(const char *value);
    JSONValue(const Array &value);
    JSONValue(const Object &value);

    // Reads one JSON value; throws WireDecodingError("Valeur JSON non
    // reconnue") for an undefined value.
    static JSONValue fromJson(const QJsonValue &value);
    // Writes the value as one JSON value.
    QJsonValue toJson() const;

    // Which case the value holds.
    Kind kind() const { return m_kind; }
    // True for the JSON literal null only.
    bool isNull() const { return m_kind == Kind::null; }
    // The text form of a bool, a number or a string; none otherwise.
    std::optional<QString> stringValue() const;
    // The number, or a string read whole as a C-locale floating-point number.
    std::optional<double> doubleValue() const;
    // The payload of a bool.
    std::optional<bool> boolValue() const;
    // The payload of an array.
    std::optional<Array> arrayValue() const;
    // The payload of an object.
    std::optional<Object> objectValue() const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);

private:
    Kind m_kind = Kind::null;
    bool m_bool = false;
    double m_number = 0;
    QString m_string;
    std::shared_ptr<const Array> m_array;
    std::shared_ptr<const Object> m_object;
};

// Hash agreeing with equality (member order never matters).
size_t qHash(const JSONValue &value, size_t seed = 0);

// Formats a double as stringValue does: integers without fraction, the
// shortest round-trip text otherwise.
QString jsonNumberText(double value);

} // namespace CalibreKit
