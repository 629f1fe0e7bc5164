#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace LanguageModel {

// Reads a model server's JSON answer strictly, like a typed decoder: a
// required member that is missing or null, or any member of the wrong type,
// throws LLMError::decoding naming the member's path. Members not asked for
// are ignored.
class AnswerReader
{
public:
    // Parses body, which must hold a JSON object.
    explicit AnswerReader(const QByteArray &body);

    const QJsonObject &root() const { return m_root; }

    static QJsonArray requiredArray(const QJsonObject &object, const QString &key, const QString &path);
    static QString requiredString(const QJsonObject &object, const QString &key, const QString &path);
    static std::optional<QJsonObject> optionalObject(
        const QJsonObject &object, const QString &key, const QString &path);
    static std::optional<QString> optionalString(
        const QJsonObject &object, const QString &key, const QString &path);
    static std::optional<qint64> optionalInteger(
        const QJsonObject &object, const QString &key, const QString &path);
    // An array element that must be an object.
    static QJsonObject objectElement(const QJsonArray &array, qsizetype index, const QString &path);

private:
    QJsonObject m_root;
};

} // namespace LanguageModel
