/*
 * Pairs each import failure with a French sentence that serves as its localization key, the
 * carried text filling the placeholder. The sentence is rendered once, at construction, so what()
 * can return a pointer into the error itself.
 */
#include "LirabelUI/library/LocalImportError.h"

#include "LirabelLocalization/L10n.h"

#include <QHashFunctions>

namespace {

QString keyFor(LocalImportError::Case kind)
{
    switch (kind) {
    case LocalImportError::Case::unreadable:
        return QStringLiteral("Fichier illisible : %1$@");
    case LocalImportError::Case::unsupportedFormat:
        return QStringLiteral("Lirabel ne sait pas ouvrir un fichier .%1$@. Les formats Kindle demandent une "
                              "conversion, donc un serveur Calibre.");
    case LocalImportError::Case::alreadyImported:
        return QStringLiteral("« %1$@ » est déjà dans la bibliothèque.");
    case LocalImportError::Case::noAudio:
        return QStringLiteral("Aucun fichier audio lisible dans « %1$@ ».");
    case LocalImportError::Case::missing:
        return QStringLiteral("Fichier introuvable : %1$@");
    }
    return QString();
}

} // namespace

// m_what is built from m_kind and m_text, so it must stay declared after them.
LocalImportError::LocalImportError(Case kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_what(localizedDescription().toStdString())
{
}

QString LocalImportError::localizedDescription() const
{
    return L10n::string(keyFor(m_kind), m_text);
}

size_t qHash(const LocalImportError &error, size_t seed) noexcept
{
    // The book's identifier is left out, as in operator==, so equal errors hash alike.
    return qHashMulti(seed, int(error.kind()), error.text());
}
