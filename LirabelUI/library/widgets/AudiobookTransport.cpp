/*
 * Builds a row of five buttons that hand each press to the shared playback object, and shows that
 * object's state on the middle one. The constructor makes the buttons through one local helper,
 * then ties the playback's position signal to refresh. No playing state is stored here: refresh
 * asks the playback again each time it runs.
 */
#include "LirabelUI/library/widgets/AudiobookTransport.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <functional>

AudiobookTransport::AudiobookTransport(AudiobookPlayback *playback, QWidget *parent)
    : QWidget(parent)
    , m_playback(playback)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order of the calls below is both the order on screen and the index that button() takes:
    // 0 is the previous chapter, 2 play or pause, 4 the next chapter.
    auto add = [&](const char *icon, const char *name, int iconSize, std::function<void()> action) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(AudiobookIcons::icon(QLatin1String(icon)));
        button->setIconSize(QSize(iconSize, iconSize));
        button->setAccessibleName(L10n::string(QString::fromUtf8(name)));
        button->setToolTip(button->accessibleName());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setMinimumHeight(44);
        // Space belongs to play and pause; buttons are reached with Tab instead.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, std::move(action));
        row->addWidget(button);
        m_buttons.append(button);
        return button;
    };
    add("backward-end", "Chapitre précédent", 26, [this] { m_playback->previousChapter(); });
    add("gobackward30", "Reculer de 30 secondes", 28, [this] { m_playback->skip(-30); });
    m_playPause = add("play-circle", "Lire", 64, [this] { m_playback->togglePlayPause(); });
    add("goforward30", "Avancer de 30 secondes", 28, [this] { m_playback->skip(30); });
    add("forward-end", "Chapitre suivant", 26, [this] { m_playback->nextChapter(); });
    connect(playback, &AudiobookPlayback::positionChanged, this, &AudiobookTransport::refresh);
    // Needs m_playPause, so it comes after the buttons are made.
    refresh();
}

QToolButton *AudiobookTransport::button(int index) const
{
    // An index outside 0 to 4 gives null.
    return m_buttons.value(index);
}

void AudiobookTransport::refresh()
{
    const bool speaking = m_playback->isSpeaking();
    m_playPause->setIcon(
        AudiobookIcons::icon(speaking ? QStringLiteral("pause-circle") : QStringLiteral("play-circle")));
    m_playPause->setAccessibleName(L10n::string(speaking ? QStringLiteral("Pause") : QStringLiteral("Lire")));
    // The key is named in the tooltip alone; the accessible name stays the bare action.
    m_playPause->setToolTip(m_playPause->accessibleName() + QStringLiteral(" (Espace)"));
}
