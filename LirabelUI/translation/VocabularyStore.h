#pragma once

#include "LirabelUI/translation/VocabularyEntry.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>

// The vocabulary notebook: the passages the user kept, newest first, in the
// JSON Lines file "vocabulary.jsonl". Memory leads once the file is read: a
// new entry is appended, a removal rewrites the file. Lines it cannot read
// are written back unchanged, and a file it cannot read is moved aside before
// it is ever replaced. Lives on the GUI thread.
class VocabularyStore : public QObject
{
    Q_OBJECT
public:
    // A notebook over file ("Lirabel/vocabulary.jsonl" under Application
    // Support when empty); the file is read at once.
    explicit VocabularyStore(const QString &file = {}, QObject *parent = nullptr);

    // The default location of the notebook.
    static QString defaultFile();

    QString file() const;
    const QList<VocabularyEntry> &entries() const;

    // Keeps an entry, its term trimmed, in front of the others and at the end
    // of the file. False for an empty term, one already kept, or when the
    // file could not take it (lastWriteFailed(); the entry is then not kept).
    bool add(const VocabularyEntry &entry);

    // Whether a kept term equals text, trimmed, ignoring case.
    bool contains(const QString &term) const;

    // Removes every entry with that entry's id, then rewrites the file; when
    // the file could not be rewritten the entries stay (lastWriteFailed()).
    void remove(const VocabularyEntry &entry);

    // The notebook as tab-separated text for Anki: the file headers that
    // set the tab separator and HTML fields, then one "front<TAB>back" row per
    // entry, newest first, and no final line feed; empty for an empty notebook.
    QString ankiTSV() const;

    // One row of the export: the term, a tab, then the translation and the
    // sentence that are present joined by "<br>". Each field is quoted as in
    // CSV (inner quotation marks doubled), its text escaped as HTML, and tabs
    // and line breaks inside it become spaces, so Anki shows it as written.
    static QString tsvRow(const VocabularyEntry &entry);

    // True when the last write of the file did not reach the disk.
    bool lastWriteFailed() const;

signals:
    void entriesChanged();

private:
    void load();
    bool appendLine(const QByteArray &line);
    bool rewriteFile();
    // Writes the whole file atomically; a failure is told to the user.
    bool write(const QByteArray &bytes);
    // Tells the user that the unreadable file stops every save; false.
    bool refuseUnreadable();
    void setEntries(const QList<VocabularyEntry> &entries);

    const QString m_file;
    QList<VocabularyEntry> m_entries;
    QByteArrayList m_unreadLines; // lines kept as they were, for the next rewrite
    bool m_fileUnreadable = false; // the file exists but could not be read
    bool m_lastWriteFailed = false;
};
