#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// The reading notes a digest generation paid for, per book, each under the
// SHA-256 of the text it was written from, so that a failed or cancelled
// attempt resumes without paying for them again. One file per book,
// "<bookID>.json", a JSON object of key → notes. Safe to use from any thread.
class DigestNotesCache
{
public:
    // A cache on root, or on "Lirabel/DigestNotes" in Application Support when root is empty.
    explicit DigestNotesCache(const QString &root = QString());

    // The key of a source text: the lower-case hex SHA-256 of its UTF-8 bytes.
    static QString notesCacheKey(const QString &sourceText);

    QString root() const { return m_root; }

    // The notes stored for sourceText, or none.
    std::optional<QString> notes(const QString &sourceText, qint64 bookID);
    // Keeps notes under sourceText and rewrites the book's file.
    void store(const QString &notes, const QString &sourceText, qint64 bookID);
    // Forgets the book and deletes its file.
    void removeAll(qint64 bookID);
    // How many notes the book has.
    int count(qint64 bookID);
    // The book's entries, read from its file the first time only.
    QHash<QString, QString> loadBook(qint64 bookID);

private:
    QHash<QString, QString> &loadedBook(qint64 bookID);
    QString filePath(qint64 bookID) const;
    void saveBook(qint64 bookID);

    QString m_root;
    QMutex m_mutex;
    QHash<qint64, QHash<QString, QString>> m_loaded;
};
