/*
 * Keeps one hash of file path to bytes behind a mutex that each access holds to its end; lookups
 * hand out copies, so a caller can use a result after another thread has changed the table.
 */
#include "LirabelUI/core/UnwrittenPlaces.h"

#include <QDir>

UnwrittenPlaces &UnwrittenPlaces::shared()
{
    static UnwrittenPlaces places;
    return places;
}

void UnwrittenPlaces::keep(const QString &path, const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    m_places.insert(path, bytes);
}

void UnwrittenPlaces::written(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_places.remove(path);
}

std::optional<QByteArray> UnwrittenPlaces::find(const QString &path) const
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_places.constFind(path); found != m_places.cend())
        return *found;
    return std::nullopt;
}

QHash<QString, QByteArray> UnwrittenPlaces::inside(const QString &folder) const
{
    // The added slash keeps siblings out: "/a/book" becomes "/a/book/", which "/a/book2/x" does
    // not start with.
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    const std::lock_guard lock(m_mutex);
    QHash<QString, QByteArray> found;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it) {
        if (it.key().startsWith(prefix))
            found.insert(it.key(), it.value());
    }
    return found;
}

void UnwrittenPlaces::clear()
{
    const std::lock_guard lock(m_mutex);
    m_places.clear();
}
