/*
 * The message is built once, at construction: m_what is declared after m_name and m_reason, so
 * both are set when localizedDescription() reads them.
 */
#include "LirabelUI/library/LocalLibraryWriteError.h"

#include "LirabelLocalization/L10n.h"

LocalLibraryWriteError::LocalLibraryWriteError(QString name, QString reason)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_what(localizedDescription().toStdString())
{
}

QString LocalLibraryWriteError::localizedDescription() const
{
    return L10n::string(QStringLiteral("Impossible d'écrire « %1$@ » : %2$@"), m_name, m_reason);
}
