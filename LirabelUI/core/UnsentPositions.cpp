#include "LirabelUI/core/UnsentPositions.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString serverKey = QStringLiteral("server");
const QString libraryKey = QStringLiteral("library");
const QString bookKey = QStringLiteral("bookID");
const QString formatKey = QStringLiteral("format");

QString unsentData()
{
    return L10n::string(QStringLiteral("Positions à envoyer au serveur"));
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
    if (const auto entries = JsonFile::loadStoreFile(m_path, unsentData(), decode, &m_readOnly))
        m_entries = *entries;
}

std::optional<QList<UnsentPositions::Entry>> UnsentPositions::decode(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<Entry> entries;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue book = entry.value(bookKey);
        const QJsonValue format = entry.value(formatKey);
        const QJsonValue server = entry.value(serverKey);
        const QJsonValue library = entry.value(libraryKey);
        if (!book.isDouble() || !format.isString() || !(server.isUndefined() || server.isString())
            || !(library.isUndefined() || library.isString()))
            return std::nullopt;
        // Lists written before slots named their library say only "book 7",
        // which several libraries have: such a slot is sent nowhere. Its
        // file keeps the position, and its next save lists it with its library.
        const Entry known { LibrarySource { server.toString(), library.toString() },
            Key { book.toInteger(), format.toString() } };
        if (known.source.isKnown() && !entries.contains(known))
            entries.append(known);
    }
    return entries;
}

int UnsentPositions::count() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

QList<UnsentPositions::Key> UnsentPositions::keys(const LibrarySource &source) const
{
    const std::lock_guard lock(m_mutex);
    QList<Key> keys;
    for (const Entry &entry : m_entries) {
        if (entry.source == source)
            keys.append(entry.key);
    }
    return keys;
}

bool UnsentPositions::contains(const LibrarySource &source, const Key &key) const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.contains(Entry { source, key });
}

void UnsentPositions::note(const LibrarySource &source, const Key &key)
{
    const std::lock_guard lock(m_mutex);
    if (!source.isKnown() || m_entries.contains(Entry { source, key }))
        return;
    m_entries.append(Entry { source, key });
    while (m_entries.size() > maximumCount)
        m_entries.removeFirst();
    write();
}

void UnsentPositions::forget(const LibrarySource &source, const Key &key)
{
    const std::lock_guard lock(m_mutex);
    if (m_entries.removeAll(Entry { source, key }) > 0)
        write();
}

void UnsentPositions::write()
{
    if (m_readOnly)
        return;
    QJsonArray entries;
    for (const Entry &entry : std::as_const(m_entries)) {
        entries.append(QJsonObject { { serverKey, entry.source.server }, { libraryKey, entry.source.library },
            { bookKey, entry.key.bookID }, { formatKey, entry.key.format } });
    }
    JsonFile::writeOrReport(m_path, QJsonDocument(entries).toJson(QJsonDocument::Compact), unsentData());
}
