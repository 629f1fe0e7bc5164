/*
 * Holds a JSON value of any kind as an immutable tree and converts it from and to Qt's JSON types.
 * The kind tag says which member is meaningful, so the readers, equality and hashing all test it
 * before touching one. Arrays and objects sit behind shared pointers to const data, and the
 * conversions, comparison and hash recurse through them. The typed readers return nothing when the
 * kind does not suit, and jsonNumberText gives numbers their text form.
 */
#include "CalibreKit/JSONValue.h"

#include "CalibreKit/WireDecodingError.h"
#include "LirabelLocalization/L10n.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace CalibreKit {

JSONValue::JSONValue() = default;
JSONValue::JSONValue(std::nullptr_t) {}
JSONValue::JSONValue(bool value) : m_kind(Kind::boolean), m_bool(value) {}
JSONValue::JSONValue(double value) : m_kind(Kind::number), m_number(value) {}
JSONValue::JSONValue(int value) : m_kind(Kind::number), m_number(value) {}
// Numbers are held as double, so integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
JSONValue::JSONValue(qint64 value) : m_kind(Kind::number), m_number(static_cast<double>(value)) {}
JSONValue::JSONValue(const QString &value) : m_kind(Kind::string), m_string(value) {}
JSONValue::JSONValue(const char *value) : m_kind(Kind::string), m_string(QString::fromUtf8(value)) {}
// The container is placed behind a pointer to const, so it can be shared without one holder
// changing it under another.
JSONValue::JSONValue(const Array &value)
    : m_kind(Kind::array), m_array(std::make_shared<const Array>(value))
{
}
JSONValue::JSONValue(const Object &value)
    : m_kind(Kind::object), m_object(std::make_shared<const Object>(value))
{
}

JSONValue JSONValue::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return JSONValue();
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Double:
        return JSONValue(value.toDouble());
    case QJsonValue::String:
        return JSONValue(value.toString());
    case QJsonValue::Array: {
        Array array;
        // Each element is converted by recursion, so nesting in the value becomes call depth.
        for (const QJsonValue &element : value.toArray())
            array.append(fromJson(element));
        return JSONValue(array);
    }
    case QJsonValue::Object: {
        Object object;
        const QJsonObject members = value.toObject();
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            object.insert(it.key(), fromJson(it.value()));
        return JSONValue(object);
    }
    // Undefined is what Qt returns for a missing key, not a JSON value; it falls through to the
    // throw instead of turning into null.
    case QJsonValue::Undefined:
        break;
    }
    throw WireDecodingError(L10n::string(QStringLiteral("Valeur JSON non reconnue")));
}

QJsonValue JSONValue::toJson() const
{
    switch (m_kind) {
    case Kind::null:
        return QJsonValue(QJsonValue::Null);
    case Kind::boolean:
        return QJsonValue(m_bool);
    case Kind::number:
        return QJsonValue(m_number);
    case Kind::string:
        return QJsonValue(m_string);
    case Kind::array: {
        QJsonArray array;
        for (const JSONValue &element : *m_array)
            array.append(element.toJson());
        return array;
    }
    case Kind::object: {
        QJsonObject object;
        for (auto it = m_object->constBegin(); it != m_object->constEnd(); ++it)
            object.insert(it.key(), it.value().toJson());
        return object;
    }
    }
    // Not reached for the kinds handled above; it gives the function a result on every path.
    return QJsonValue(QJsonValue::Null);
}

// Picks the plainest form that fits: 3.0 gives "3", 1e20 gives "100000000000000000000", 0.5 gives
// "0.5" and 0.00001 gives "1e-05". Infinities and NaN are named first, since the rounding and
// casting below suit finite values only.
QString jsonNumberText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : (value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    const double rounded = std::round(value);
    // The upper bound is strict because 2^63 itself does not fit in qint64, while -2^63 does;
    // casting a value outside the range would be undefined. Negative zero also passes here and
    // prints as "0".
    if (rounded == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return QString::number(static_cast<qint64>(value));
    if (rounded == value) // whole but beyond 64 bits: plain digits
        return QString::number(value, 'f', 0);
    // The shortest digits that read back as the same double are used, in plain notation down to
    // 0.0001 and with an exponent below that.
    if (std::fabs(value) >= 0.0001)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'e', QLocale::FloatingPointShortest);
}

std::optional<QString> JSONValue::stringValue() const
{
    switch (m_kind) {
    case Kind::boolean:
        return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::number:
        return jsonNumberText(m_number);
    case Kind::string:
        return m_string;
    // Null, arrays and objects have no text form here.
    default:
        return std::nullopt;
    }
}

namespace {
// strtod in the C locale whatever the process locale is.
std::optional<double> parseCDouble(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.front();
    // strtod skips leading white space by itself, so " 1" has to be refused beforehand; trailing
    // blanks are caught by the end check.
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r')
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    // Created once, on first use, and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point in "1.5".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // The whole text must be consumed: "12px" stops at "p" and is refused, as is text where no
    // number starts.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    // Whatever strtod accepts passes, so "0x10" gives 16, "inf" gives infinity and "1e999"
    // overflows to infinity.
    return value;
}
} // namespace

std::optional<double> JSONValue::doubleValue() const
{
    if (m_kind == Kind::number)
        return m_number;
    // Numeric text is read as a number, so "2.5" gives 2.5; a boolean gives nothing.
    if (m_kind == Kind::string)
        return parseCDouble(m_string);
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const
{
    // No conversion is tried: the number 1 and the string "true" both give nothing.
    if (m_kind == Kind::boolean)
        return m_bool;
    return std::nullopt;
}

std::optional<JSONValue::Array> JSONValue::arrayValue() const
{
    // The container is returned by value, so the result stays usable after this object is gone.
    if (m_kind == Kind::array)
        return *m_array;
    return std::nullopt;
}

std::optional<JSONValue::Object> JSONValue::objectValue() const
{
    if (m_kind == Kind::object)
        return *m_object;
    return std::nullopt;
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    // Values of different kinds are never equal: the number 1 differs from the string "1".
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case JSONValue::Kind::null:
        return true;
    case JSONValue::Kind::boolean:
        return a.m_bool == b.m_bool;
    case JSONValue::Kind::number:
        return a.m_number == b.m_number;
    case JSONValue::Kind::string:
        return a.m_string == b.m_string;
    case JSONValue::Kind::array:
        // Comparing the pointers first spares the walk through the elements when both values share
        // one array.
        return a.m_array == b.m_array || *a.m_array == *b.m_array;
    case JSONValue::Kind::object:
        return a.m_object == b.m_object || *a.m_object == *b.m_object;
    }
    return false;
}

size_t qHash(const JSONValue &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so false, 0 and an empty string feed different sequences. It also
    // guarantees that the readers dereferenced below hold a value.
    seed = combine(seed, static_cast<int>(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::null:
        return seed;
    case JSONValue::Kind::boolean:
        return combine(seed, *value.boolValue());
    case JSONValue::Kind::number: {
        const double number = *value.doubleValue();
        return combine(seed, number == 0 ? 0.0 : number); // 0 and -0 hash alike
    }
    case JSONValue::Kind::string:
        return combine(seed, *value.stringValue());
    case JSONValue::Kind::array: {
        const auto array = *value.arrayValue();
        seed = combine(seed, array.size());
        // Each element is hashed from seed 0 into a single number and then combined, so order
        // counts and a nested array enters as one unit.
        for (const JSONValue &element : array)
            seed = combine(seed, qHash(element, 0));
        return seed;
    }
    case JSONValue::Kind::object: {
        // QMap keeps its keys sorted, so equal objects feed the same order.
        const auto object = *value.objectValue();
        seed = combine(seed, object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            seed = combine(seed, it.key());
            seed = combine(seed, qHash(it.value(), 0));
        }
        return seed;
    }
    }
    return seed;
}

} // namespace CalibreKit
