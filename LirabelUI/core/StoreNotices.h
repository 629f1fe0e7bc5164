#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

// What the stores tell the user about their files: data kept aside because
// it could not be decoded, a file left untouched because it could not be
// read, changes that could not be saved. The application makes one; the
// window shows what it collects.
class StoreNotices : public QObject
{
    Q_OBJECT

public:
    // Receives every post() while it lives (the newest one made, when several).
    explicit StoreNotices(QObject *parent = nullptr);
    ~StoreNotices() override;

    // Hands a French sentence to the living receiver, from any thread;
    // dropped when there is none, or when the receiver already had it.
    static void post(const QString &notice);

    // The notices posted and not yet taken, oldest first; empties the list.
    QStringList take();

signals:
    // One or more notices wait to be taken; emitted on the receiver's thread.
    void posted();

private:
    void append(const QString &notice);

    QMutex m_mutex;
    QStringList m_waiting;
    QSet<QString> m_told;
};
