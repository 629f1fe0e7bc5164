/*
 * Turns a failed file operation into a localized reason: the system error number is tried first,
 * and Qt's error kind decides for numbers that are not listed. The French text is itself the key
 * handed to the localization lookup. The probe of an unreadable path goes through the same tables,
 * so both ways give the same words.
 */
#include "LirabelPlatform/files/FileErrorText.h"

#include "LirabelLocalization/L10n.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace FileErrorText {
namespace {

QString t(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

QString byKind(QFileDevice::FileError kind)
{
    switch (kind) {
    case QFileDevice::ReadError:
        return t("erreur de lecture");
    case QFileDevice::WriteError:
        return t("erreur d'écriture");
    case QFileDevice::ResourceError:
        return t("plus de place ou de ressources disponibles");
    case QFileDevice::OpenError:
        return t("ouverture impossible");
    case QFileDevice::PermissionsError:
        return t("accès refusé");
    case QFileDevice::RenameError:
        return t("le nouveau fichier n'a pas pu prendre la place de l'ancien");
    case QFileDevice::CopyError:
        return t("copie impossible");
    case QFileDevice::RemoveError:
        return t("suppression impossible");
    case QFileDevice::TimeOutError:
        return t("délai dépassé");
    case QFileDevice::AbortError:
        return t("opération interrompue");
    default:
        return t("erreur inconnue");
    }
}

} // namespace

QString describe(int systemError, QFileDevice::FileError kind)
{
    switch (systemError) {
    case EACCES:
    case EPERM:
        return t("accès refusé");
    case EROFS:
        return t("le disque est en lecture seule");
    case ENOSPC:
    case EDQUOT:
        return t("le disque est plein");
    case EISDIR:
        return t("un dossier porte ce nom");
    case ENOTDIR:
        return t("un élément du chemin n'est pas un dossier");
    case ENOENT:
        return t("dossier ou fichier introuvable");
    case ENXIO:
    case ENODEV:
        return t("ce n'est pas un fichier ordinaire");
    case EIO:
        return t("erreur matérielle de lecture ou d'écriture");
    case EMFILE:
    case ENFILE:
        return t("trop de fichiers ouverts");
    case ENAMETOOLONG:
        return t("chemin trop long");
    default:
        // EINVAL, for example, is not listed: with WriteError it gives the write error text, with
        // the default kind the unknown error.
        return byKind(kind);
    }
}

QString whyUnreadable(const QString &path)
{
    const QFileInfo info(path);
    // Tested before the opening, because opening a FIFO for reading can wait for a writer.
    if (info.isDir())
        return describe(EISDIR);
    if (info.exists() && !info.isFile())
        return describe(ENXIO);
    QFile file(path);
    // Cleared so that a failure which sets no errno falls back to file.error() instead of a stale
    // number.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return describe(errno, file.error());
    // The opening worked, so reading is blamed; 0 matches no case in describe, which leaves the
    // choice to ReadError.
    return describe(0, QFileDevice::ReadError);
}

} // namespace FileErrorText
