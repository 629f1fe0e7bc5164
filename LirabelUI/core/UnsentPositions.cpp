#include "LirabelUI/core/UnsentPositions.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString bookKey = QStringLiteral("bookID");
const QString formatKey = QStringLiteral("format");

QString unsentData()
{
    return L10n::string(QStringLiteral("Positions à envoyer au serveur"));
}

std::optional<QList<UnsentPositions::Key>> decode(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<UnsentPositions::Key> keys;
    for (const QJsonValue &entry : document.array()) {
        const QJsonValue book = entry.toObject().value(bookKey);
        const QJsonValue format = entry.toObject().value(formatKey);
        if (!book.isDouble() || !format.isString())
            return std::nullopt;
        const UnsentPositions::Key key { book.toInteger(), format.toString() };
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}
} // namespace

std::shared_ptr<UnsentPositions> UnsentPositions::inFolder(const QString &positionsFolder)
{
    return std::make_shared<UnsentPositions>(QDir(positionsFolder).filePath(QStringLiteral("unsent.json")));
}

UnsentPositions::UnsentPositions(QString path)
    : m_path(std::move(path))
{
    load();
}

void UnsentPositions::load()
{
    const JsonFile::ReadResult read = JsonFile::read(m_path);
    if (read.status == JsonFile::ReadStatus::Missing)
        return;
    if (read.status == JsonFile::ReadStatus::Unreadable) {
        m_readOnly = true;
        JsonFile::reportUnreadable(m_path, unsentData(), read.failure);
        return;
    }
    const auto keys = read.status == JsonFile::ReadStatus::Ok ? decode(read.document) : std::nullopt;
    if (!keys) {
        m_readOnly = JsonFile::keepAside(m_path, unsentData()).isEmpty();
        return;
    }
    m_keys = *keys;
}

void UnsentPositions::note(const Key &key)
{
    if (m_keys.contains(key))
        return;
    m_keys.append(key);
    write();
}

void UnsentPositions::forget(const Key &key)
{
    if (m_keys.removeAll(key) > 0)
        write();
}

void UnsentPositions::write()
{
    if (m_readOnly)
        return;
    QJsonArray entries;
    for (const Key &key : std::as_const(m_keys))
        entries.append(QJsonObject { { bookKey, key.bookID }, { formatKey, key.format } });
    JsonFile::writeOrReport(m_path, QJsonDocument(entries).toJson(QJsonDocument::Compact), unsentData());
}
