/*
 * Offers the sleep timer's modes in a button menu and mirrors the timer's state on the button.
 * Choosing an entry only calls setMode(); the label, icon, tint and ticks are set in refresh(),
 * which runs at construction and on the timer's modeChanged and remainingChanged. The timer thus
 * stays the one source of the mode.
 */
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/AudiobookTime.h"
#include "LirabelUI/narration/SleepTimer.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// The colour of a set timer, so that a running countdown is noticed.
const QColor setTint(0xc8, 0x5a, 0x00);

} // namespace

AudiobookSleepMenu::AudiobookSleepMenu(SleepTimer *timer, QWidget *parent)
    : QPushButton(parent)
    , m_timer(timer)
    , m_entries(new QActionGroup(this))
{
    setAutoDefault(false);
    setAccessibleName(L10n::string(QStringLiteral("Minuterie de sommeil")));
    setToolTip(accessibleName());
    auto *menu = new QMenu(this);
    menu->setAccessibleName(accessibleName());
    menu->addSection(accessibleName());
    // The order of these calls matters: refresh() finds an entry by its index in the group. The
    // handler listens to triggered, which setChecked() does not emit, so ticking an entry there
    // never sets the mode again.
    auto add = [&](const QString &text, SleepTimer::Mode mode) {
        QAction *entry = menu->addAction(text);
        entry->setCheckable(true);
        m_entries->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, mode] { m_timer->setMode(mode); });
    };
    add(L10n::string(QStringLiteral("Désactivée")), SleepTimer::Mode::off());
    for (int minutes : SleepTimer::presetMinutes)
        add(L10n::string(QStringLiteral("%1$@ min"), minutes), SleepTimer::Mode::countdown(minutes));
    add(L10n::string(QStringLiteral("Fin du chapitre")), SleepTimer::Mode::endOfChapter());
    // The section title is wider than the entries; the menu must not cut it.
    menu->setMinimumWidth(menu->fontMetrics().horizontalAdvance(menu->accessibleName()) + 48);
    ButtonMenu::attach(this, menu);
    connect(timer, &SleepTimer::modeChanged, this, &AudiobookSleepMenu::refresh);
    connect(timer, &SleepTimer::remainingChanged, this, &AudiobookSleepMenu::refresh);
    refresh();
}

QString AudiobookSleepMenu::sleepLabel() const
{
    switch (m_timer->mode().kind) {
    case SleepTimer::Mode::Kind::off:
        return L10n::string(QStringLiteral("Minuterie"));
    case SleepTimer::Mode::Kind::endOfChapter:
        return L10n::string(QStringLiteral("Fin du chapitre"));
    // Only a countdown has a time to show, so it alone reaches the return below.
    case SleepTimer::Mode::Kind::minutes:
        break;
    }
    return AudiobookTime::text(m_timer->remaining());
}

void AudiobookSleepMenu::refresh()
{
    const SleepTimer::Mode mode = m_timer->mode();
    const bool off = mode.kind == SleepTimer::Mode::Kind::off;
    setIcon(AudiobookIcons::icon(off ? QStringLiteral("moon") : QStringLiteral("moon-fill")));
    setText(sleepLabel());
    setAccessibleDescription(text());
    // Starts from the parent's palette, not the button's own, so that the tint vanishes once the
    // timer is off.
    QPalette tinted = parentWidget() ? parentWidget()->palette() : QPalette();
    if (!off)
        tinted.setColor(QPalette::ButtonText, setTint);
    setPalette(tinted);
    // Index 0 is off, the presets follow from 1, and the chapter's end comes last. A preset at
    // position 2 of the list is therefore entry 3. Minutes that match no preset give -1, which
    // ticks nothing.
    int index = 0;
    if (mode.kind == SleepTimer::Mode::Kind::minutes) {
        const auto at = SleepTimer::presetMinutes.indexOf(mode.minutes);
        index = at < 0 ? -1 : 1 + static_cast<int>(at);
    } else if (mode.kind == SleepTimer::Mode::Kind::endOfChapter)
        index = static_cast<int>(SleepTimer::presetMinutes.size()) + 1;
    const QList<QAction *> entries = m_entries->actions();
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setChecked(i == index);
}
