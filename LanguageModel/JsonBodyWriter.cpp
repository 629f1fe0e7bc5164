/*
 * Builds the object's text by appending to one byte buffer. The public add functions turn their
 * value into JSON and pass it to member(), which writes the comma, the quoted name and the colon.
 * Braces are added only by bytes(), so it can be called between additions. A name added twice is
 * written twice.
 */
#include "LanguageModel/JsonBodyWriter.h"

#include <QList>

namespace LanguageModel {

QByteArray JsonBodyWriter::quoted(const QString &text)
{
    QByteArray out;
    // Exact for plain ASCII; escapes and multibyte characters make the buffer grow.
    out.reserve(text.size() + 2);
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (uchar(c) < 0x20)
                out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray JsonBodyWriter::array(const QList<QByteArray> &values)
{
    return '[' + values.join(',') + ']';
}

JsonBodyWriter &JsonBodyWriter::member(const QString &name, const QByteArray &json)
{
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += quoted(name) + ':' + json;
    return *this;
}

JsonBodyWriter &JsonBodyWriter::add(const QString &name, const QString &value)
{
    return member(name, quoted(value));
}

JsonBodyWriter &JsonBodyWriter::add(const QString &name, qint64 value)
{
    return member(name, QByteArray::number(value));
}

JsonBodyWriter &JsonBodyWriter::add(const QString &name, bool value)
{
    return member(name, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

JsonBodyWriter &JsonBodyWriter::addJson(const QString &name, const QByteArray &json)
{
    return member(name, json);
}

} // namespace LanguageModel
