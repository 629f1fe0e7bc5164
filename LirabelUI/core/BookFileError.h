#pragma once

#include <QString>

#include <exception>

// A failure of the book file store: the file system's reason, or a format
// that may not name a file. The text is French and meant for the user.
class BookFileError : public std::exception
{
public:
    explicit BookFileError(QString description);

    // The reason, in French.
    QString localizedDescription() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
