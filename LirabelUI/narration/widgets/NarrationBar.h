#pragma once

#include "LirabelUI/core/NarrationVoice.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NarrationPlayer;
class NarrationTranslationDriver;
class OnDeviceTranslator;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class ReaderNarration;
class SpokenAnnouncement;

// The reader's listening controls: translation progress and failures, the
// sentence being heard, previous / play-pause / next, the listening language,
// the speed, the voice and close. Holds no state of its own: everything shown
// is read from the player and the narration whenever they change. While
// shown, it runs the on-device translation of the narration's pending
// sentences.
class NarrationBar : public QWidget
{
    Q_OBJECT
public:
    // A bar over player and, when given, the reader narration (whose pending
    // sentences translator translates); onClose runs after close has stopped
    // everything.
    NarrationBar(NarrationPlayer *player, ReaderNarration *narration, std::shared_ptr<OnDeviceTranslator> translator,
                 std::function<void()> onClose, QWidget *parent = nullptr);
    ~NarrationBar() override;

    // Re-reads the player and the narration and updates every row and menu.
    void refresh();

    // Stops the narration and the player, then runs onClose (the close button).
    void closeNarration();

    // Gives the keys to play/pause (listening just started from the
    // keyboard), or to the language while its translation is prepared.
    void focusPlayback();

private:
    void buildLayout();
    void buildSpeedMenu();
    void buildLanguageMenu();
    // The menus are never rebuilt while open: their ticks and titles change
    // in place; the voices' list is rebuilt only when it changed, once closed.
    void updateLanguageMenu();
    void updateSpeedMenu();
    void updateVoiceMenu();
    void rebuildVoiceMenu();
    // The player's voices for its language, as the voice menu lists them.
    QList<NarrationVoice> languageVoices() const;
    void togglePlayback();
    QString whyNothingPlays() const;
    QString listeningLanguageCode() const;
    static void describeValue(QToolButton *button, const QString &value);

    QPointer<NarrationPlayer> m_player;
    QPointer<ReaderNarration> m_narration;
    std::function<void()> m_onClose;
    NarrationTranslationDriver *m_driver = nullptr;

    QWidget *m_preparationRow = nullptr;
    QLabel *m_preparationLabel = nullptr;
    QWidget *m_failureRow = nullptr;
    QLabel *m_failureLabel = nullptr;
    QPushButton *m_retryButton = nullptr;
    QLabel *m_sentenceLabel = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_playPauseButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_languageButton = nullptr;
    QMenu *m_languageMenu = nullptr;
    QAction *m_originalEntry = nullptr;
    QAction *m_translationEntry = nullptr;
    QToolButton *m_speedButton = nullptr;
    QMenu *m_speedMenu = nullptr;
    QToolButton *m_voiceButton = nullptr;
    QMenu *m_voiceMenu = nullptr;
    // The voices the menu was last built with; none before it is first built.
    std::optional<QList<NarrationVoice>> m_listedVoices;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_playerFailureLabel = nullptr;
    SpokenAnnouncement *m_failureAnnouncement = nullptr;
};
