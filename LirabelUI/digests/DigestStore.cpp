#include "LirabelUI/digests/DigestStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QJsonDocument>

#include <algorithm>

DigestStore::DigestStore(const QString &root, QObject *parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Digests")) : root)
{
    QDir().mkpath(m_root);
}

void DigestStore::load(qint64 bookID)
{
    BookFile file = readBook(bookID);
    std::stable_sort(file.scripts.begin(), file.scripts.end(),
        [](const DigestScript &a, const DigestScript &b) { return a.createdAt > b.createdAt; });
    m_loadedBookID = bookID;
    m_unreadable = file.unreadable;
    setScripts(file.scripts);
}

std::optional<DigestScript> DigestStore::script(qint64 bookID, const DigestPlan &plan) const
{
    for (const DigestScript &candidate : m_scripts) {
        if (candidate.bookID == bookID && candidate.plan == plan)
            return candidate;
    }
    return std::nullopt;
}

void DigestStore::save(const DigestScript &script)
{
    change(script.bookID, [&](QList<DigestScript> &scripts) {
        scripts.removeIf(
            [&](const DigestScript &s) { return s.bookID == script.bookID && s.plan == script.plan; });
        scripts.prepend(script);
    });
}

void DigestStore::remove(const DigestScript &script)
{
    const QString id = script.id();
    change(script.bookID, [&](QList<DigestScript> &scripts) {
        scripts.removeIf([&](const DigestScript &s) { return s.id() == id; });
    });
}

void DigestStore::change(qint64 bookID, const std::function<void(QList<DigestScript> &)> &apply)
{
    if (m_loadedBookID == bookID) {
        QList<DigestScript> scripts = m_scripts;
        apply(scripts);
        setScripts(scripts);
        persist(bookID, scripts);
        return;
    }
    // Another book is in memory (a generation that outlived its screen):
    // work on this book's file, so none of its other scripts is lost.
    BookFile file = readBook(bookID);
    apply(file.scripts);
    const QJsonArray kept = std::exchange(m_unreadable, file.unreadable);
    persist(bookID, file.scripts);
    m_unreadable = kept;
}

void DigestStore::persist(qint64 bookID, const QList<DigestScript> &scripts)
{
    QJsonArray array;
    for (const DigestScript &script : scripts) {
        if (script.bookID == bookID)
            array.append(script.toJson());
    }
    for (const QJsonValue &record : std::as_const(m_unreadable))
        array.append(record);
    // A failed write keeps the change in memory; the screens have nothing to show for it.
    JsonFile::writeAtomically(filePath(bookID), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

DigestStore::BookFile DigestStore::readBook(qint64 bookID)
{
    BookFile file;
    const QString path = filePath(bookID);
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (read.status == JsonFile::ReadStatus::Missing)
        return file;
    if (read.status == JsonFile::ReadStatus::Corrupt || !read.document.isArray()) {
        // Not a list at all: keep it aside before a later save writes the file anew.
        JsonFile::moveAside(path);
        return file;
    }
    // Record by record, so one bad record costs nothing but itself, and is kept.
    for (const QJsonValue &record : read.document.array()) {
        if (auto script = DigestScript::fromJson(record))
            file.scripts.append(*script);
        else
            file.unreadable.append(record);
    }
    return file;
}

QString DigestStore::filePath(qint64 bookID) const
{
    return QDir(m_root).filePath(QString::number(bookID) + QStringLiteral(".json"));
}

void DigestStore::setScripts(const QList<DigestScript> &scripts)
{
    if (scripts == m_scripts)
        return;
    m_scripts = scripts;
    emit scriptsChanged();
}
