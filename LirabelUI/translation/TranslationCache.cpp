#include "LirabelUI/translation/TranslationCache.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {
const QString textMember = QStringLiteral("text");
const QString engineMember = QStringLiteral("engine");
const QString atMember = QStringLiteral("at");

// One entry of the file, or nothing when a member is missing or mistyped.
std::optional<TranslationCache::Entry> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(textMember);
    const QJsonValue engine = object.value(engineMember);
    const QJsonValue at = object.value(atMember);
    if (!text.isString() || !engine.isString() || !at.isDouble())
        return std::nullopt;
    return TranslationCache::Entry { text.toString(), engine.toString(),
        JsonFile::dateFromReferenceSeconds(at.toDouble()) };
}

// What the file holds, as the user is told about it.
QString cacheData()
{
    return L10n::string(QStringLiteral("Traductions gardées en mémoire"));
}

QJsonObject encodeEntry(const TranslationCache::Entry &entry)
{
    return QJsonObject { { textMember, entry.text }, { engineMember, entry.engine },
        { atMember, JsonFile::secondsSinceReferenceDate(entry.at) } };
}
} // namespace

bool TranslationCache::Entry::operator==(const Entry &other) const
{
    return text == other.text && engine == other.engine && at == other.at;
}

TranslationCache::TranslationCache(const QString &file, int memoryLimit)
    : m_file(file.isEmpty() ? defaultFile() : file)
    , m_memoryLimit(std::max(1, memoryLimit))
{
}

QString TranslationCache::defaultFile()
{
    // The storage helper falls back to the temporary folder and creates "Lirabel".
    return QDir(StoragePaths::applicationSupportRoot()).filePath(QStringLiteral("translations.json"));
}

QString TranslationCache::file() const
{
    return m_file;
}

QString TranslationCache::key(const QString &text, const QString &target, const QString &engine)
{
    const QString material = engine + QLatin1Char('|') + target + QLatin1Char('|') + text.trimmed();
    return QString::fromLatin1(
        QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<TranslationCache::Entry> TranslationCache::entry(
    const QString &text, const QString &target, const QString &engine)
{
    const QString cacheKey = key(text, target, engine);
    std::lock_guard lock(m_mutex);
    loadLocked();
    const auto found = m_memory.constFind(cacheKey);
    if (found == m_memory.constEnd())
        return std::nullopt;
    return found->entry;
}

void TranslationCache::store(
    const QString &translation, const QString &text, const QString &target, const QString &engine)
{
    const QString cacheKey = key(text, target, engine);
    std::lock_guard lock(m_mutex);
    loadLocked();
    // The limit is checked before the insertion, even for a key already held.
    if (m_memory.size() >= m_memoryLimit)
        removeOldestLocked();
    insertLocked(cacheKey, Entry { translation, engine, QDateTime::currentDateTimeUtc() });
    m_dirty = true;
}

bool TranslationCache::save()
{
    QHash<QString, Slot> snapshot;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dirty)
            return true;
        snapshot = m_memory; // implicitly shared: the copy costs nothing here
        m_dirty = false;
        generation = ++m_snapshot;
    }

    // Encoding and writing happen outside the lock, so lookups never wait on the disk.
    QJsonObject object;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        object.insert(it.key(), encodeEntry(it->entry));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // What did not reach the file stays to be written by the next save.
    const auto keepDirty = [this] {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
    };
    std::lock_guard writeLock(m_writeMutex);
    if (generation <= m_written)
        return true; // a newer snapshot already reached the file
    if (m_fileUnreadable && QFileInfo::exists(m_file)) {
        // Its translations are unknown to us: writing over it would lose them.
        keepDirty();
        return false;
    }
    m_fileUnreadable = false;
    if (m_keepOldFile.exchange(false) && QFileInfo::exists(m_file)
        && JsonFile::keepAside(m_file, cacheData()).isEmpty()) {
        // Never replace a file we could not read without keeping a copy of it.
        m_keepOldFile = true;
        keepDirty();
        return false;
    }
    QString error;
    if (!JsonFile::writeAtomically(m_file, bytes, &error)) {
        JsonFile::reportUnsaved(m_file, cacheData(), error);
        keepDirty();
        return false;
    }
    m_written = generation;
    return true;
}

int TranslationCache::count()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return int(m_memory.size());
}

void TranslationCache::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_memory.clear();
        m_ages.clear();
        m_dirty = true;
    }
    save();
}

void TranslationCache::loadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true; // read at most once, whatever happens next

    const JsonFile::ReadResult file = JsonFile::read(m_file);
    if (file.status == JsonFile::ReadStatus::Missing)
        return;
    if (file.status == JsonFile::ReadStatus::Unreadable) {
        m_fileUnreadable = true;
        JsonFile::reportUnreadable(m_file, cacheData(), file.failure);
        return;
    }
    const QJsonDocument &document = file.document;
    if (file.status == JsonFile::ReadStatus::Corrupt || !document.isObject()) {
        // Nothing of it can be used: aside now, so the user learns where.
        m_keepOldFile = JsonFile::keepAside(m_file, cacheData()).isEmpty();
        return;
    }

    // Entry by entry: one damaged entry costs that entry, not the whole cache.
    const QJsonObject object = document.object();
    std::vector<std::pair<QString, Entry>> decoded;
    decoded.reserve(size_t(object.size()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (auto entry = decodeEntry(it.value()))
            decoded.emplace_back(it.key(), std::move(*entry));
        else
            m_keepOldFile = true;
    }
    // Oldest first, so the limit drops the entries stored longest ago.
    std::stable_sort(decoded.begin(), decoded.end(),
        [](const auto &a, const auto &b) { return a.second.at < b.second.at; });

    m_memory.clear();
    m_ages.clear();
    m_memory.reserve(qsizetype(decoded.size()));
    for (auto &[cacheKey, entry] : decoded)
        insertLocked(cacheKey, std::move(entry));
}

void TranslationCache::insertLocked(const QString &cacheKey, Entry entry)
{
    auto found = m_memory.find(cacheKey);
    if (found != m_memory.end()) {
        m_ages.splice(m_ages.end(), m_ages, found->age);
        found->entry = std::move(entry);
        return;
    }
    m_ages.push_back(cacheKey);
    m_memory.insert(cacheKey, Slot { std::move(entry), std::prev(m_ages.end()) });
}

void TranslationCache::removeOldestLocked()
{
    if (m_ages.empty())
        return;
    m_memory.remove(m_ages.front());
    m_ages.pop_front();
}
