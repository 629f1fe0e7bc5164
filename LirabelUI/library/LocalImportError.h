#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The error of every import into the on-device library, described in French.
class LocalImportError : public std::exception
{
public:
    enum class Case { unreadable, unsupportedFormat, alreadyImported, noAudio, missing };

    LocalImportError(Case kind, QString text);

    static LocalImportError unreadable(const QString &name) { return { Case::unreadable, name }; }
    static LocalImportError unsupportedFormat(const QString &extension)
    {
        return { Case::unsupportedFormat, extension };
    }
    // bookID: the entry already holding the content, so the user can be led to it.
    static LocalImportError alreadyImported(const QString &title, std::optional<qint64> bookID = std::nullopt)
    {
        LocalImportError error(Case::alreadyImported, title);
        error.m_bookID = bookID;
        return error;
    }
    static LocalImportError noAudio(const QString &name) { return { Case::noAudio, name }; }
    // Nothing at the path given (a mistyped name on the command line).
    static LocalImportError missing(const QString &name) { return { Case::missing, name }; }

    Case kind() const { return m_kind; }
    QString text() const { return m_text; }
    // The entry that already holds the content (alreadyImported), when known.
    std::optional<qint64> bookID() const { return m_bookID; }

    // The message shown to the user, with the carried text as its argument.
    QString localizedDescription() const;

    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const LocalImportError &other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text;
    }

private:
    Case m_kind;
    QString m_text;
    std::optional<qint64> m_bookID;
    std::string m_what;
};

// Hashes the case and the text.
size_t qHash(const LocalImportError &error, size_t seed = 0) noexcept;
