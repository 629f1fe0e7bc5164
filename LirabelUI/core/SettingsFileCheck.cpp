#include "LirabelUI/core/SettingsFileCheck.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoreNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace SettingsFileCheck {
namespace {

QString settingsData()
{
    return L10n::string(QStringLiteral("Réglages"));
}

// Where in-memory defaults keep the path of the file they stand in for.
const char *const refusedPathProperty = "lirabelRefusedPath";

bool isLineOfIni(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')
        || (trimmed.startsWith('[') && trimmed.endsWith(']')) || (trimmed.indexOf('=') > 0);
}

} // namespace

bool isDamaged(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    // A hand edit may leave the last line without its line break: the line
    // itself tells whether it was cut.
    if (bytes.contains('\0'))
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    if (decoder.hasError())
        return true;
    const QList<QByteArray> lines = bytes.split('\n');
    return !std::all_of(lines.cbegin(), lines.cend(), isLineOfIni);
}

std::unique_ptr<QSettings> unlessRefused(
    const QString &path, const std::function<std::unique_ptr<QSettings>()> &make)
{
    if (!JsonFile::refusedBeforeOpening(path))
        return make();
    // QSettings without a file keeps its values in memory and writes nowhere.
    auto inMemory = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    inMemory->setProperty(refusedPathProperty, path);
    return inMemory;
}

std::unique_ptr<QSettings> checked(std::unique_ptr<QSettings> defaults)
{
    if (const QVariant refused = defaults->property(refusedPathProperty); refused.isValid()) {
        const QString path = refused.toString();
        JsonFile::reportUnreadable(
            path, settingsData(), JsonFile::refusedBeforeOpening(path).value_or(QString()));
        return defaults;
    }
    if (defaults->format() != QSettings::IniFormat && defaults->format() != QSettings::NativeFormat)
        return defaults;
    const QString path = defaults->fileName();
    const JsonFile::BytesResult file = JsonFile::readBytes(path);
    if (file.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnreadable(path, settingsData(), file.failure);
        return defaults;
    }
    if (file.status == JsonFile::ReadStatus::Ok && file.bytes.isEmpty()) {
        // Nothing to keep aside, but every setting and the welcome start
        // again: the user is told why.
        StoreNotices::post(L10n::string(
            QStringLiteral("%1$@ : le fichier « %2$@ » était vide. Les réglages reprennent leurs valeurs par "
                           "défaut."),
            settingsData(), QDir::toNativeSeparators(path)));
    }
    if (file.status == JsonFile::ReadStatus::Ok && isDamaged(file.bytes)
        && !JsonFile::keepAside(path, settingsData()).isEmpty()) {
        // What was read from it may be noise, and its error would stay in
        // status(): start afresh over the same file.
        defaults = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    // QSettings writes through a new file beside the old one: the folder must take it.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const bool folderTakesFiles = !folder.isDir() || folder.isWritable();
    if (defaults->status() == QSettings::AccessError || !defaults->isWritable() || !folderTakesFiles) {
        const QString reason = folderTakesFiles
            ? FileErrorText::describe(0, QFileDevice::WriteError)
            : L10n::string(QStringLiteral("le dossier est en lecture seule"));
        JsonFile::reportUnsaved(path, settingsData(), reason);
    }
    return defaults;
}

} // namespace SettingsFileCheck
