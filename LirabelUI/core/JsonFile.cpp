#include "LirabelUI/core/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace JsonFile {
namespace {
const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

bool renameWithQFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

std::atomic<RenameFunction> moveAsideRename{renameWithQFile};
} // namespace

ReadResult read(const QString &path)
{
    return parse(readBytes(path));
}

BytesResult readBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return { ReadStatus::Corrupt, {} };
    return { ReadStatus::Ok, file.readAll() };
}

ReadResult parse(const BytesResult &file)
{
    if (file.status != ReadStatus::Ok)
        return { file.status, {} };
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return { ReadStatus::Corrupt, {} };
    return { ReadStatus::Ok, document };
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString moveAside(const QString &path, const QString &tag)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = path + QLatin1Char('.') + tag + QLatin1Char('-') + stamp;
    QString target = base;
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = base + QLatin1Char('-') + QString::number(attempt);
    return moveAsideRename.load()(path, target) ? target : QString();
}

RenameFunction setMoveAsideRename(RenameFunction rename)
{
    return moveAsideRename.exchange(rename ? rename : renameWithQFile);
}

double secondsSinceReferenceDate(const QDateTime &date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return referenceDate();
    const double clamped = std::clamp(seconds, -1.0e12, 1.0e12);
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(clamped * 1000.0)));
}

} // namespace JsonFile
