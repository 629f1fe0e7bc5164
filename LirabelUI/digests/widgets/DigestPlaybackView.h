#pragma once

#include "LirabelUI/digests/DigestScript.h"

#include <QDialog>
#include <QPointer>

class AppSettings;
class NarrationBar;
class NarrationPlayer;
class QPushButton;
class QVBoxLayout;
class ReadingLocationStore;

// A digest script shown as text and played through the narration player:
// "Écouter" starts (or resumes at the saved sentence), the narration bar
// then takes its place until it is closed.
class DigestPlaybackView : public QDialog
{
    Q_OBJECT

public:
    DigestPlaybackView(const DigestScript &script, const QString &bookTitle, ReadingLocationStore *locations,
        AppSettings *settings, QWidget *parent = nullptr);
    ~DigestPlaybackView() override;

    // Builds a player for the script and starts it ("Écouter").
    void startPlayback();
    // Stops the player, if any, and closes ("Fermer").
    void closeView();

    const DigestScript &script() const { return m_script; }
    NarrationPlayer *player() const { return m_player; }

private:
    void closeBar();

    DigestScript m_script;
    QString m_bookTitle;
    QPointer<ReadingLocationStore> m_locations;
    QPointer<AppSettings> m_settings;
    NarrationPlayer *m_player = nullptr;
    NarrationBar *m_bar = nullptr;
    QPushButton *m_listenButton = nullptr;
    QVBoxLayout *m_bottom = nullptr;
};
