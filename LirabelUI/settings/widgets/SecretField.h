#pragma once

#include "LirabelUI/core/AppSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLineEdit;

// A secret's field of the settings: filled from the keychain on a worker
// thread, never over what the user has typed, and stored through the
// settings when asked. The keychain answers over D-Bus, too slowly to be
// asked on the GUI thread, let alone once per keystroke.
class SecretField : public QObject
{
    Q_OBJECT

public:
    using MakeLookup = std::function<AppSettings::SecretLookup()>;
    using Store = std::function<void(const QString &)>;

    // makeLookup gives the read for the account of the moment; store saves
    // a text under that account (an empty text deletes it).
    SecretField(QLineEdit *field, MakeLookup makeLookup, Store store, QObject *parent = nullptr);

    // Fills the field with the account's secret as soon as it is read.
    void load();
    // The account changed: fills the field once the typing has paused.
    void reloadSoon();
    // Stores the field's text, unless the field is untouched while its
    // account's secret is still being read (it would store a stale text).
    void store();
    // Stores the text only when the user changed it since it was filled or
    // stored: what was typed outlives the form, however it closes.
    void storeIfEdited();

    // The user changed the text since it was last filled or stored.
    bool isEdited() const;
    // A read is scheduled, or under way and its answer still wanted.
    bool isLoading() const { return m_debounce.isActive() || (m_awaited != 0 && m_awaited == m_generation); }

signals:
    // The field shows its account's secret (or what the user typed over it).
    void loaded();

private:
    void show(quint64 generation, const std::optional<QString> &secret);

    QLineEdit *m_field;
    MakeLookup m_makeLookup;
    Store m_store;
    QTimer m_debounce;
    // The text last filled in or stored: what "edited" is measured against.
    QString m_known;
    quint64 m_generation = 0;
    // The generation whose answer the field waits for; 0 when none.
    quint64 m_awaited = 0;
};
