#pragma once

#include "LirabelUI/reader/PageDrawing.h"

#include <QObject>
#include <QString>

#include <optional>

// Page drawings, one file "<bookID>-<page>.drawing" per book and page.
// Files follow the stores' rule: one that is no drawing of ours is kept
// aside before anything replaces it, one that cannot be read is left as it
// is, and the user is told of either and of every write that fails.
class PDFMarkupStore : public QObject
{
    Q_OBJECT
public:
    // Uses root as is, or "Lirabel/Markup" under Application Support when empty.
    explicit PDFMarkupStore(const QString &root = QString(), QObject *parent = nullptr);

    QString root() const { return m_root; }

    // The path of a page's drawing file.
    QString drawingURL(qint64 bookID, int page) const;

    // The file's bytes, none when missing or unreadable (the user is told:
    // something that is not a regular file is never opened).
    std::optional<QByteArray> data(qint64 bookID, int page) const;

    // Writes bytes as the page's drawing, atomically; false when they could not be written.
    bool save(const QByteArray &bytes, qint64 bookID, int page);

    // True when the page has a drawing file.
    bool hasMarkup(qint64 bookID, int page) const;

    // The page's drawing, none when the file is missing, unreadable or not a
    // drawing of ours (which is then kept aside).
    std::optional<PageDrawing> drawing(qint64 bookID, int page) const;

    // Writes a drawing; one without strokes removes the page's file instead.
    // False, the user told why, when the page's file is not as asked afterwards.
    bool save(const PageDrawing &drawing, qint64 bookID, int page);

    // Removes the page's drawing file.
    void clear(qint64 bookID, int page);

    // Removes every drawing file of the book that markedPages lists.
    void clear(qint64 bookID);

    // The pages of the book that have a drawing file, ascending.
    QList<int> markedPages(qint64 bookID) const;

private:
    QString m_root;
};
