#pragma once

#include <QString>

#include <exception>
#include <string>

// A write of the on-device library that did not reach the disk (a book's
// copy, an audiobook folder or the catalogue), with the file system's reason.
class LocalLibraryWriteError : public std::exception
{
public:
    LocalLibraryWriteError(QString name, QString reason);

    QString name() const { return m_name; }
    QString reason() const { return m_reason; }

    // The French message shown to the user.
    QString localizedDescription() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_name;
    QString m_reason;
    std::string m_what;
};
