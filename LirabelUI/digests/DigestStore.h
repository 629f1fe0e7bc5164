#pragma once

#include "LirabelUI/digests/DigestScript.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The digest scripts of each book, one JSON file per book ("<bookID>.json",
// newest first, at most one script per plan), and the scripts of the book in
// hand for the screens. GUI thread only.
class DigestStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<DigestScript> scripts READ scripts NOTIFY scriptsChanged)

public:
    // A store on root, or on "Lirabel/Digests" in Application Support when root is empty.
    explicit DigestStore(const QString &root = QString(), QObject *parent = nullptr);

    QString root() const { return m_root; }
    // The scripts of the book last loaded, plus those saved since; newest first.
    QList<DigestScript> scripts() const { return m_scripts; }
    // The book whose scripts are in memory, if one was loaded.
    std::optional<qint64> loadedBookID() const { return m_loadedBookID; }

    // Reads the book's file and makes its scripts, newest first, the list in memory.
    void load(qint64 bookID);
    // The script in memory for the book and plan.
    std::optional<DigestScript> script(qint64 bookID, const DigestPlan &plan) const;
    // Replaces the book's script of the same plan with script, at the front.
    void save(const DigestScript &script);
    // Removes the script with the same id.
    void remove(const DigestScript &script);

signals:
    void scriptsChanged();

private:
    // A book's file: the scripts it holds and the records that could not be read.
    struct BookFile {
        QList<DigestScript> scripts;
        QJsonArray unreadable;
    };
    BookFile readBook(qint64 bookID);
    QString filePath(qint64 bookID) const;
    void setScripts(const QList<DigestScript> &scripts);
    // Applies change to the book's scripts (in memory when it is the loaded
    // book, else as read from its file) and writes the file.
    void change(qint64 bookID, const std::function<void(QList<DigestScript> &)> &change);
    void persist(qint64 bookID, const QList<DigestScript> &scripts);

    QString m_root;
    QList<DigestScript> m_scripts;
    std::optional<qint64> m_loadedBookID;
    // Records of the loaded book that could not be read; written back untouched.
    QJsonArray m_unreadable;
};
