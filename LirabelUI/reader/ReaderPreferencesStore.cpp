/*
 * Holds the current preferences in memory and writes them to the QSettings it was given, which has
 * to outlive it because only a reference is kept.
 */
#include "LirabelUI/reader/ReaderPreferencesStore.h"

#include <QSettings>

ReaderPreferencesStore::ReaderPreferencesStore(QSettings &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    const QVariant stored = m_defaults.value(key());
    if (stored.isValid()) {
        if (const auto decoded = ReaderPreferences::fromJson(stored.toByteArray()))
            m_preferences = *decoded;
    }
}

void ReaderPreferencesStore::setPreferences(const ReaderPreferences &preferences)
{
    // Compared before the assignment makes both equal.
    const bool changed = !(preferences == m_preferences);
    m_preferences = preferences;
    save();
    if (changed)
        emit preferencesChanged();
}

void ReaderPreferencesStore::save()
{
    m_defaults.setValue(key(), m_preferences.toJson());
}
