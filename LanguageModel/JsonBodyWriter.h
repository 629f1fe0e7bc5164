#pragma once

#include <QByteArray>
#include <QString>

namespace LanguageModel {

// Writes one compact JSON object with its members in the order they are
// added (QJsonObject would sort them), for request bodies.
class JsonBodyWriter
{
public:
    JsonBodyWriter &add(const QString &name, const QString &value);
    JsonBodyWriter &add(const QString &name, qint64 value);
    JsonBodyWriter &add(const QString &name, bool value);
    // json is a complete JSON value written by another writer or quoted().
    JsonBodyWriter &addJson(const QString &name, const QByteArray &json);

    // The object written so far, braces included.
    QByteArray bytes() const { return '{' + m_members + '}'; }

    // A JSON string literal of text, in UTF-8.
    static QByteArray quoted(const QString &text);
    // A JSON array of the given complete JSON values.
    static QByteArray array(const QList<QByteArray> &values);

private:
    JsonBodyWriter &member(const QString &name, const QByteArray &json);

    QByteArray m_members;
};

} // namespace LanguageModel
