/*
 * Makes the folders the stores write in, and judges names and paths meant to become part of them.
 * Each folder is worked out from the platform's standard location and created again at every call,
 * so one deleted meanwhile comes back. The checks compare text only.
 */
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace StoragePaths {
namespace {

QString rootUnder(QStandardPaths::StandardLocation location)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString root = QDir(base).filePath(QStringLiteral("Lirabel"));
    QDir().mkpath(root);
    return root;
}

QString folderUnder(QStandardPaths::StandardLocation location, const QString &name)
{
    const QString folder = QDir(rootUnder(location)).filePath(name);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString applicationSupportFolder(const QString &name)
{
    return folderUnder(QStandardPaths::GenericDataLocation, name);
}

QString applicationSupportRoot()
{
    return rootUnder(QStandardPaths::GenericDataLocation);
}

QString cachesFolder(const QString &name)
{
    return folderUnder(QStandardPaths::GenericCacheLocation, name);
}

bool isInside(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString candidate = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps siblings out: with folder "/a/b", "/a/b/x" passes and "/a/bc/x" fails,
    // and the folder is not inside itself. Symbolic links are not resolved.
    return candidate.startsWith(base + QLatin1Char('/')) && candidate.size() > base.size() + 1;
}

bool isSafeFormatName(const QString &format)
{
    // Anchored at both ends: an empty name or a trailing line break fails too.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,16}")));
    return pattern.match(format).hasMatch();
}

bool isSafeKeyName(const QString &name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,96}")));
    return pattern.match(name).hasMatch();
}

} // namespace StoragePaths
