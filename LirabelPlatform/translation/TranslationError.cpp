/*
 * Holds the message twice: as UTF-8 for what(), as QString for display.
 */
#include "LirabelPlatform/translation/TranslationError.h"

TranslationError::TranslationError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString TranslationError::localizedDescription() const
{
    return m_message;
}
