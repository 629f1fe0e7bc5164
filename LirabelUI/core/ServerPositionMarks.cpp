/*
 * Keeps a table from slot name to the last record met there, filled from a JSON file at
 * construction and written back whole when a mark changes. The mutex guards the table between
 * remember() and mark(); isNewToUs() touches no stored state. A caller has to judge a server's
 * record against the old mark before remembering it: remembered first, the record would match
 * itself and not look new.
 */
#include "LirabelUI/core/ServerPositionMarks.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"

#include <QDir>
#include <QJsonObject>

namespace {
const QString deviceKey = QStringLiteral("device");
const QString recordLocatorKey = QStringLiteral("locator");
const QString epochKey = QStringLiteral("epoch");

QString marksData()
{
    return L10n::string(QStringLiteral("Positions connues du serveur"));
}

QString slotName(const ServerPositionMarks::Key &key)
{
    // Book 12 in format EPUB gives "12-EPUB", the key both in the table and in the file.
    return QString::number(key.bookID) + QLatin1Char('-') + key.format;
}

std::optional<QHash<QString, ServerPositionMarks::Record>> decode(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, ServerPositionMarks::Record> marks;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue device = entry.value(deviceKey);
        const QJsonValue locator = entry.value(recordLocatorKey);
        const QJsonValue epoch = entry.value(epochKey);
        // One bad entry rejects the whole file. An entry that is not an object fails here too, as
        // toObject() makes it empty; a missing epoch passes, a null one does not.
        if (!device.isString() || !locator.isString() || !(epoch.isUndefined() || epoch.isDouble()))
            return std::nullopt;
        marks.insert(it.key(),
            { device.toString(), locator.toString(),
                epoch.isDouble() ? std::optional(epoch.toDouble()) : std::nullopt });
    }
    return marks;
}
} // namespace

std::shared_ptr<ServerPositionMarks> ServerPositionMarks::inFolder(const QString &folder)
{
    return std::make_shared<ServerPositionMarks>(QDir(folder).filePath(QStringLiteral("server-marks.json")));
}

ServerPositionMarks::ServerPositionMarks(QString path)
    : m_path(std::move(path))
{
    load();
}

void ServerPositionMarks::load()
{
    if (const auto marks = JsonFile::loadStoreFile(m_path, marksData(), decode, &m_readOnly))
        m_marks = *marks;
}

std::optional<ServerPositionMarks::Record> ServerPositionMarks::mark(const Key &key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_marks.constFind(slotName(key));
    if (found == m_marks.cend())
        return std::nullopt;
    return *found;
}

void ServerPositionMarks::remember(const Key &key, const Record &record)
{
    const QString name = slotName(key);
    const std::lock_guard lock(m_mutex);
    // value() gives an empty Record for an absent name, so contains() is needed to tell a slot
    // never met from one holding such a record.
    if (m_marks.value(name) == record && m_marks.contains(name))
        return;
    m_marks.insert(name, record);
    if (m_readOnly)
        return;
    QJsonObject object;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        QJsonObject entry { { deviceKey, it->device }, { recordLocatorKey, it->locator } };
        // Left out rather than written as 0, which decode() would read back as a real epoch.
        if (it->epoch)
            entry.insert(epochKey, *it->epoch);
        object.insert(it.key(), entry);
    }
    JsonFile::writeOrReport(m_path, QJsonDocument(object).toJson(QJsonDocument::Compact), marksData());
}

bool ServerPositionMarks::isNewToUs(
    const Record &server, const std::optional<Record> &mark, const std::optional<QString> &localLocator)
{
    if (!mark)
        return !localLocator || *localLocator != server.locator;
    // Past this test only the epochs can differ: a mark read back at 100 makes the same place
    // stored at 200 new.
    if (mark->device != server.device || mark->locator != server.locator)
        return true;
    // A mark from a push carries no epoch: our own record, whenever stored.
    return mark->epoch && mark->epoch != server.epoch;
}
