#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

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
    // The two token counts of the root's optional "usage" object, each 0
    // when absent.
    std::pair<qint64, qint64> tokenCounts(const QString &inputKey, const QString &outputKey) const;
    // An array element that must be an object.
    static QJsonObject objectElement(const QJsonArray &array, qsizetype index, const QString &path);

private:
    QJsonObject m_root;
};

} // namespace LanguageModel
