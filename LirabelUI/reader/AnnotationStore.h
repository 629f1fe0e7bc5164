#pragma once

#include "LirabelUI/reader/BookAnnotation.h"

#include <QByteArrayList>
#include <QObject>

#include <optional>

// One book's highlights and bookmarks, kept in "<bookID>.jsonl" (one JSON
// object per line). Lines it cannot read are kept and written back as they
// were, so a newer or damaged entry is never destroyed by a save, and the
// user is told. A file that cannot be read at all is left as it is: the
// user is told, and no change is written over it.
class AnnotationStore : public QObject
{
    Q_OBJECT
public:
    // Uses root as is, or "Lirabel/Annotations" under Application Support when empty.
    explicit AnnotationStore(const QString &root = QString(), QObject *parent = nullptr);

    QString root() const { return m_root; }

    // The loaded annotations in the store's order.
    QList<BookAnnotation> annotations() const { return m_annotations; }
    // The loaded book; none before the first load.
    std::optional<qint64> bookID() const { return m_bookID; }

    // Makes bookID the loaded book and reads its file line by line (missing or
    // unreadable: empty).
    void load(qint64 bookID);

    QList<BookAnnotation> highlights() const;
    QList<BookAnnotation> bookmarks() const;

    // The first bookmark at exactly this locator.
    std::optional<BookAnnotation> bookmark(const QString &locator) const;
    bool isBookmarked(const QString &locator) const { return bookmark(locator).has_value(); }

    // Adds an annotation and saves; a highlight without text, or an
    // annotation that could not be saved, is refused (none).
    std::optional<BookAnnotation> add(const BookAnnotation &annotation);

    // Removes the bookmark at locator (false) or adds a yellow one (true).
    bool toggleBookmark(qint64 bookID, const QString &locator, const std::optional<QString> &chapter,
                        std::optional<double> progression);

    // Removes every annotation with the same id and saves.
    void remove(const BookAnnotation &annotation);

    // Removes the loaded book's annotations and saves; nothing without a book.
    void removeAll();

    // Sets the note (trimmed; empty becomes none) of the annotation with that id.
    void update(const BookAnnotation &annotation, const std::optional<QString> &note);

    // Sets the tint of the annotation with that id.
    void update(const BookAnnotation &annotation, BookAnnotation::Tint tint);

    // The annotations as Markdown under a "# <title>" heading.
    QString markdownExport(const QString &bookTitle) const;

    // The ordering rule: by progression when both have one and they differ,
    // otherwise by creation date.
    static bool isOrderedBefore(const BookAnnotation &a, const BookAnnotation &b);

    // Sorts by that rule. The rule is not transitive when only some entries
    // have a progression, so this sorts in two strict passes instead: by date,
    // then the entries with a progression among their own places by progression.
    static QList<BookAnnotation> sorted(QList<BookAnnotation> annotations);

    // The file of a book.
    QString fileFor(qint64 bookID) const;

signals:
    void annotationsChanged();
    void bookIDChanged();
    // A change could not be written to the book's file: the user was told,
    // and the annotations are as the file holds them.
    void saveFailed();

private:
    void setAnnotations(const QList<BookAnnotation> &annotations);
    // Writes next to the loaded book's file and, once it is there, shows it.
    bool commit(const QList<BookAnnotation> &next);
    bool persist(const QList<BookAnnotation> &annotations);

    QString m_root;
    QList<BookAnnotation> m_annotations;
    std::optional<qint64> m_bookID;
    QByteArrayList m_unreadableLines;
    // The file exists but could not be read: nothing is written over it.
    bool m_fileUnreadable = false;
};
