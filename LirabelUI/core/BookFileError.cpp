/*
 * Keeps the text also as UTF-8, so the pointer from what() lives as long as the exception.
 */
#include "LirabelUI/core/BookFileError.h"

BookFileError::BookFileError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}
