/*
 * Offers one menu entry per PlaybackRate option and passes the chosen rate to the playback. The
 * button keeps no speed of its own: refresh() reads the playback's rate at construction and on
 * each rateChanged, then sets the label, description and ticks from it.
 */
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/PlaybackRate.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"

#include <QActionGroup>
#include <QMenu>

AudiobookSpeedMenu::AudiobookSpeedMenu(AudiobookPlayback *playback, QWidget *parent)
    : QPushButton(parent)
    , m_playback(playback)
    , m_entries(new QActionGroup(this))
{
    setIcon(AudiobookIcons::icon(QStringLiteral("gauge")));
    setAutoDefault(false);
    setAccessibleName(L10n::string(QStringLiteral("Vitesse")));
    setToolTip(accessibleName());
    auto *menu = new QMenu(this);
    menu->setAccessibleName(accessibleName());
    menu->addSection(L10n::string(QStringLiteral("Vitesse")));
    m_entries->setExclusive(true);
    for (double rate : PlaybackRate::options()) {
        QAction *entry = menu->addAction(PlaybackRate::label(rate));
        entry->setCheckable(true);
        // Keeps the number itself with the entry, so refresh() need not parse the label.
        entry->setData(rate);
        m_entries->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, rate] { m_playback->chooseRate(rate); });
    }
    // The section title is wider than the entries; the menu must not cut it.
    menu->setMinimumWidth(menu->fontMetrics().horizontalAdvance(menu->accessibleName()) + 48);
    ButtonMenu::attach(this, menu);
    connect(playback, &AudiobookPlayback::rateChanged, this, &AudiobookSpeedMenu::refresh);
    refresh();
}

void AudiobookSpeedMenu::refresh()
{
    const double rate = m_playback->rate();
    setText(PlaybackRate::label(rate));
    setAccessibleDescription(text());
    for (QAction *entry : m_entries->actions())
        entry->setChecked(entry->data().toDouble() == rate);
}
