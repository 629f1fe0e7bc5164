#pragma once

#include "LirabelUI/reader/ReaderPreferences.h"

#include <QObject>

class QSettings;

// The application's one set of reader preferences, kept as JSON under
// "lirabel.reader.preferences" in the user defaults.
class ReaderPreferencesStore : public QObject
{
    Q_OBJECT
public:
    // Loads the stored preferences; a missing or undecodable value gives the defaults.
    explicit ReaderPreferencesStore(QSettings &defaults, QObject *parent = nullptr);

    // The current preferences.
    ReaderPreferences preferences() const { return m_preferences; }

    // Stores and saves the preferences (also when equal); notifies only on a change.
    void setPreferences(const ReaderPreferences &preferences);

    static QString key() { return QStringLiteral("lirabel.reader.preferences"); }

signals:
    void preferencesChanged();

private:
    void save();

    QSettings &m_defaults;
    ReaderPreferences m_preferences;
};
