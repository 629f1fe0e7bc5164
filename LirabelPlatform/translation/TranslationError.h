#pragma once

#include <QString>

#include <stdexcept>

// A translation that did not happen, with the French text shown to the user.
class TranslationError : public std::runtime_error
{
public:
    explicit TranslationError(const QString &message);

    // The message as the user reads it.
    QString localizedDescription() const;

private:
    QString m_message;
};
