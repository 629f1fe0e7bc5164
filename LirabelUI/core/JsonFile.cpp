/*
 * Reads and writes small files whole, parses JSON, and tells the user when a file cannot be read,
 * saved or kept. Reading separates unreadable files, which stay where they are, from corrupt
 * content, which keepAside can rename out of the way. The read and write calls return their
 * failure text, and the "OrReport" forms also post it as a notice. The date functions at the end
 * convert to and from seconds counted from a fixed UTC date.
 */
#include "LirabelUI/core/JsonFile.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelPlatform/files/WholeFileWrite.h"
#include "LirabelUI/core/StoreNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Atomic because it can be swapped through setMoveAsideRename while another thread is moving a
// file aside.
std::atomic<RenameFunction> moveAsideRename{renameWithQFile};
} // namespace

ReadResult read(const QString &path)
{
    return parse(readBytes(path));
}

// Absent means that the path may be opened or created. A dangling link does not exist for
// QFileInfo but is a link, so it is refused here and not taken for a missing file.
std::optional<QString> refusedBeforeOpening(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // A folder or a device in the file's place is no damaged content: it is
    // never moved aside, and never opened (a FIFO would block the reader).
    if (!info.isFile())
        return FileErrorText::whyUnreadable(path);
    return std::nullopt;
}

BytesResult readBytes(const QString &path)
{
    if (const auto refusal = refusedBeforeOpening(path))
        return { ReadStatus::Unreadable, {}, *refusal };
    // A missing file gives the default result and is not opened.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return { ReadStatus::Unreadable, {}, FileErrorText::describe(errno, file.error()) };
    QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so without this check a truncated file would
    // pass for a complete one.
    if (file.error() != QFileDevice::NoError)
        return { ReadStatus::Unreadable, {}, FileErrorText::describe(errno, file.error()) };
    return { ReadStatus::Ok, std::move(bytes), {} };
}

BytesResult readOrReport(const QString &path, const QString &what)
{
    BytesResult file = readBytes(path);
    if (file.status == ReadStatus::Unreadable)
        reportUnreadable(path, what, file.failure);
    return file;
}

// A failed read passes through with its status and reason. Corrupt is only set for bytes that were
// really read; an empty file counts as corrupt, since it is not valid JSON.
ReadResult parse(const BytesResult &file)
{
    if (file.status != ReadStatus::Ok)
        return { file.status, {}, file.failure };
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return { ReadStatus::Corrupt, {}, {} };
    return { ReadStatus::Ok, document, {} };
}

// Creates the missing parent folders first. error may be null; when given, it receives the reason
// for a refusal.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile would rename its copy over a folder's place only to fail
    // late, and over a FIFO or a device it would replace what is not ours
    // to replace: say what is there instead, and leave it.
    if (const auto refusal = refusedBeforeOpening(path)) {
        if (error)
            *error = *refusal;
        return false;
    }
    // A short write counts as a failure, so a partial copy does not replace the file.
    return WholeFileWrite::write(
        path, [&bytes](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, error);
}

bool writeOrReport(const QString &path, const QByteArray &bytes, const QString &what)
{
    QString error;
    if (writeAtomically(path, bytes, &error))
        return true;
    reportUnsaved(path, what, error);
    return false;
}

// Renames the file beside itself to path.tag-stamp, with the UTC time to the millisecond, and adds
// "-1", "-2" and so on while that name is taken. The result is empty both when nothing was there
// and when the rename failed.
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

// Returns the function in use until now, so that the caller can put it back; null restores the
// QFile rename.
RenameFunction setMoveAsideRename(RenameFunction rename)
{
    return moveAsideRename.exchange(rename ? rename : renameWithQFile);
}

// Three outcomes: moved, with a notice worded by said if given; not moved and still there, with a
// notice giving the reason; or gone already, with no notice. In the second case the notice
// promises that nothing will be saved to the file, so a caller that gets an empty result must not
// write over it.
QString keepAside(
    const QString &path, const QString &what, const std::function<QString(const QString &aside)> &said)
{
    // Cleared so that the reason given further down does not come from an earlier call.
    errno = 0;
    const QString aside = moveAside(path);
    if (!aside.isEmpty() && said) {
        StoreNotices::post(said(aside));
    } else if (!aside.isEmpty()) {
        StoreNotices::post(L10n::string(
            QStringLiteral("%1$@ : le fichier « %2$@ » était endommagé. Il est gardé sous « %3$@ » "
                           "et un nouveau fichier prend sa place."),
            what, QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)));
    } else if (QFileInfo::exists(path)) {
        StoreNotices::post(L10n::string(
            QStringLiteral("%1$@ : le fichier « %2$@ » est endommagé et n'a pas pu être mis de côté (%3$@). "
                           "Il est laissé tel quel, et rien n'y sera enregistré."),
            what, QDir::toNativeSeparators(path), FileErrorText::describe(errno, QFileDevice::RenameError)));
    }
    return aside;
}

// The notice says that changes will not be saved while the file stays unreadable; callers have to
// keep to that.
void reportUnreadable(const QString &path, const QString &what, const QString &failure)
{
    StoreNotices::post(L10n::string(
        QStringLiteral("%1$@ : le fichier « %2$@ » n'a pas pu être lu (%3$@). Il est laissé tel quel, "
                       "et les changements n'y seront pas enregistrés tant qu'il restera illisible."),
        what, QDir::toNativeSeparators(path), failure));
}

void reportUnsaved(const QString &path, const QString &what, const QString &failure)
{
    StoreNotices::post(L10n::string(
        QStringLiteral("%1$@ : les changements n'ont pas pu être enregistrés dans « %2$@ » (%3$@)."), what,
        QDir::toNativeSeparators(path), failure));
}

void reportKeptLines(const QString &path, const QString &what, qint64 count)
{
    // They stay in the file, so nothing is to be found elsewhere.
    StoreNotices::post(L10n::string(
        QStringLiteral("%1$@ : %2$lld ligne(s) du fichier « %3$@ » n'ont pas pu être lues. Elles y sont "
                       "gardées telles quelles."),
        what, count, QDir::toNativeSeparators(path)));
}

// A fragment without capital or full stop, in the form the reports above put between parentheses
// as their reason.
QString unreadableFileStays()
{
    return L10n::string(QStringLiteral("le fichier en place n'a pas pu être lu et reste tel quel"));
}

// Counts in milliseconds, so 1500 ms after the reference gives 1.5; earlier dates give negative
// values.
double secondsSinceReferenceDate(const QDateTime &date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

// NaN and infinity give the reference date itself. The clamp keeps the product at 1e15 ms at most,
// well inside qint64.
QDateTime dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return referenceDate();
    const double clamped = std::clamp(seconds, -1.0e12, 1.0e12);
    // Rounded, not truncated: 1.001 * 1000 may land just below 1001, and a date would lose a
    // millisecond on its way through secondsSinceReferenceDate and back.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(clamped * 1000.0)));
}

} // namespace JsonFile
