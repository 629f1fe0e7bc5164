/*
 * Clears away the temporaries of interrupted writes, either across whole folder trees or beside
 * one file. Both paths take a file only when its name has the temporary shape and it is older than
 * the given time, and both count what was really deleted.
 */
#include "LirabelUI/core/LeftoverTemporaries.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace LeftoverTemporaries {

bool isTemporaryName(const QString &name)
{
    // "unsent.json.Ab12Cd" matches; "notes.Ab12Cd" lacks an extension and ".lock.rmlock" has
    // nothing before its first dot, so neither does.
    static const QRegularExpression temporary(QStringLiteral("\\A.+\\.[^.]+\\.[A-Za-z0-9]{6}\\z"));
    return temporary.match(name).hasMatch();
}

namespace {
bool removeIfLeftBefore(const QFileInfo &info, const QDateTime &before)
{
    // The age is tested first, so a newer file is never touched; a failed removal gives false and
    // is not counted.
    return info.lastModified() < before && QFile::remove(info.filePath());
}
} // namespace

int clear(const QStringList &folders, const QDateTime &before)
{
    int removed = 0;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        // Links are not followed: what lies behind one is not ours to clear.
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            const QFileInfo info = files.fileInfo();
            if (isTemporaryName(info.fileName()) && removeIfLeftBefore(info, before))
                ++removed;
        }
    }
    return removed;
}

int clearOf(const QString &file, const QDateTime &before)
{
    const QFileInfo target(file);
    // A relative path would depend on the working directory, so it clears nothing.
    if (file.isEmpty() || !target.isAbsolute())
        return 0;
    int removed = 0;
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.absoluteDir();
    for (const QFileInfo &info : folder.entryInfoList(
             { prefix + QStringLiteral("??????") }, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (isTemporaryName(info.fileName()) && removeIfLeftBefore(info, before))
            ++removed;
    }
    return removed;
}

} // namespace LeftoverTemporaries
