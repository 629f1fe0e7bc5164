/*
 * Lays out one column: the now-playing band, the row of transport tiles, which takes the spare
 * height, and a bottom bar. Clicks go straight to DrivingMode, and its change signals, with its
 * player's, lead back to refresh(), which rewrites the texts, symbols and band height. Showing the
 * dialog creates the translation driver and hiding it destroys it. Leaving by button, Escape or
 * window close ends in leave(). The mode is held as a raw pointer, so it must be non-null and
 * outlive the view.
 */
#include "LirabelUI/driving/widgets/DrivingModeView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingIcons.h"
#include "LirabelUI/driving/widgets/DrivingLanguageMenu.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/translation/NarrationTranslationDriver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The radius is half the 44 px height, which makes the ends round; change the two together. It
// holds bare declarations, so that each user can wrap them in its own selector and add a focus
// rule.
const char *const capsuleStyle = "background: rgba(255, 255, 255, 26); color: white; border: none;"
                                 " border-radius: 22px; padding: 0 18px; min-height: 44px; max-height: 44px;";

QLabel *captionLabel(QWidget *parent, double scale, const QString &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

} // namespace

DrivingModeView::DrivingModeView(DrivingMode *mode, std::shared_ptr<OnDeviceTranslator> translator,
    std::function<void()> onExit, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_onExit(std::move(onExit))
    , m_translator(std::move(translator))
    , m_nowPlaying(new DrivingNowPlaying(mode, this))
    , m_previous(new DrivingTile(48, 13, this))
    , m_play(new DrivingTile(72, 31, this))
    , m_next(new DrivingTile(48, 13, this))
{
    setWindowTitle(L10n::string(QStringLiteral("Mode voiture")));
    setAccessibleName(L10n::string(QStringLiteral("Mode voiture")));
    ScreenFit::setMinimumSize(this, QSize(520, 420));
    // Has the dialog paint its own background with the black Window colour set below.
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);

    if (translator) {
        m_driver = std::make_unique<NarrationTranslationDriver>(mode, std::move(translator));
        connect(mode, &DrivingMode::translationRequestsChanged, m_driver.get(),
            &NarrationTranslationDriver::pendingChanged);
    }

    m_previous->setSymbol(QStringLiteral("backward"), L10n::string(QStringLiteral("Précédent")));
    m_next->setSymbol(QStringLiteral("forward"), L10n::string(QStringLiteral("Suivant")));
    connect(m_previous, &QAbstractButton::clicked, mode, &DrivingMode::previous);
    connect(m_play, &QAbstractButton::clicked, mode, &DrivingMode::togglePlayPause);
    connect(m_next, &QAbstractButton::clicked, mode, &DrivingMode::next);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(2);
    tiles->addWidget(m_previous);
    tiles->addWidget(m_play);
    tiles->addWidget(m_next);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_nowPlaying);
    column->addLayout(tiles, 1);
    // makeBottomBar() also sets the exit, language and upcoming members, which are null until
    // then, so it must run before the first refresh().
    column->addWidget(makeBottomBar());

    // The list compiles only while these signals share one signature; a signal with other
    // arguments needs its own connect.
    for (auto signal : { &DrivingMode::queueChanged, &DrivingMode::isPreparingChanged,
             &DrivingMode::languageBadgeChanged, &DrivingMode::noticeChanged })
        connect(mode, signal, this, &DrivingModeView::refresh);
    connect(mode->player(), &NarrationPlayer::stateChanged, this, &DrivingModeView::refresh);
    refresh();
}

// Defined here, where NarrationTranslationDriver is a complete type, because the unique_ptr needs
// that to delete it.
DrivingModeView::~DrivingModeView() = default;

QWidget *DrivingModeView::makeBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(72);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);

    m_exit = new QPushButton(
        DrivingIcons::icon(QStringLiteral("xmark")), L10n::string(QStringLiteral("Quitter")), bar);
    m_exit->setAccessibleName(L10n::string(QStringLiteral("Quitter")));
    // A thick yellow ring shows the keyboard's place on the black screen.
    m_exit->setStyleSheet(
        QStringLiteral("QPushButton { %1 } QPushButton:focus { border: 3px solid #ffd60a; }")
            .arg(QString::fromLatin1(capsuleStyle)));
    QFont headline = m_exit->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.25);
    headline.setWeight(QFont::DemiBold);
    m_exit->setFont(headline);
    // Push buttons in a dialog are auto-default: without this, Enter pressed on another control
    // could trigger the exit and stop the drive.
    m_exit->setAutoDefault(false);
    connect(m_exit, &QPushButton::clicked, this, &DrivingModeView::leave);

    m_language = new DrivingLanguageMenu(m_mode, bar);
    // Starts from the exit button's font so that both capsules keep the same size and weight.
    QFont mono = headline;
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_language->setFont(mono);
    m_language->setStyleSheet(
        QStringLiteral("QToolButton { %1 } QToolButton:focus { border: 3px solid #ffd60a; }"
                       " QToolButton::menu-indicator { image: none; }")
            .arg(QString::fromLatin1(capsuleStyle)));

    m_upcomingCaption = captionLabel(bar, 0.9, QStringLiteral("rgba(255, 255, 255, 160)"));
    m_upcomingTitle = captionLabel(bar, 1.1, QStringLiteral("white"));
    auto *upcoming = new QVBoxLayout;
    upcoming->setSpacing(2);
    upcoming->addStretch();
    upcoming->addWidget(m_upcomingCaption);
    upcoming->addWidget(m_upcomingTitle);
    upcoming->addStretch();

    row->addWidget(m_exit);
    row->addWidget(m_language);
    row->addStretch(1);
    row->addLayout(upcoming);
    return bar;
}

// Safe to repeat: it adds nothing and only overwrites what is shown. The band is refreshed first
// because its height is then measured from its new texts.
void DrivingModeView::refresh()
{
    m_nowPlaying->refresh();
    // Its share of the screen, or the height its lines take at their width
    // when that is more (a large font, a scaled screen): accents and
    // descenders stay whole, the tiles give way.
    const int needed = m_nowPlaying->heightForWidth(m_nowPlaying->width());
    // A 1000 px screen gives the band 240 px, unless its wrapped text needs more. heightForWidth()
    // gives -1 when height does not depend on width, and the size hint stands in then.
    m_nowPlaying->setFixedHeight(std::max(
        DrivingNowPlaying::heightFor(height()), needed > 0 ? needed : m_nowPlaying->sizeHint().height()));
    const bool speaking = m_mode->state().isSpeaking();
    // The tile shows what a press will do, not the present state: "Pause" while speaking, "Lire"
    // otherwise.
    m_play->setSymbol(speaking ? QStringLiteral("pause") : QStringLiteral("play"),
        speaking ? L10n::string(QStringLiteral("Pause")) : L10n::string(QStringLiteral("Lire")));
    const auto current = m_mode->queue().current();
    // The language choice is hidden while the current item is an audiobook; an empty queue leaves
    // it visible.
    m_language->setVisible(!(current && current->isAudiobook()));
    if (const auto upcoming = m_mode->queue().upcoming()) {
        m_upcomingCaption->setText(L10n::string(QStringLiteral("Ensuite")));
        // A third of the window, so a long title cannot squeeze the buttons: 300 px at a width of
        // 900, and 160 at any width below 480.
        const int room = std::max(width() / 3, 160);
        m_upcomingTitle->setText(
            m_upcomingTitle->fontMetrics().elidedText(upcoming->title, Qt::ElideRight, room));
        CoreWidgets::setPlainToolTip(m_upcomingTitle, upcoming->title);
        m_upcomingTitle->show();
    } else {
        m_upcomingCaption->setText(L10n::string(QStringLiteral("Dernier de la file")));
        m_upcomingTitle->clear();
        CoreWidgets::setPlainToolTip(m_upcomingTitle, QString());
        m_upcomingTitle->hide();
    }
}

// Asks isHidden() and not isVisible(), so the answer is right even before the dialog itself is
// shown.
QString DrivingModeView::upcomingText() const
{
    if (m_upcomingTitle->isHidden())
        return m_upcomingCaption->text();
    return m_upcomingCaption->text() + QLatin1Char('\n') + m_upcomingTitle->accessibleDescription();
}

// Elided texts and the band's height depend on the window's size, so they are worked out again
// here.
void DrivingModeView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    refresh();
}

void DrivingModeView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The car screen takes the place of the window it opens over, not a
    // small window of its own.
    if (!event->spontaneous() && parentWidget())
        setGeometry(parentWidget()->window()->geometry());
    // The keys start on what a driver presses most, not on the first tile.
    if (!event->spontaneous())
        m_play->setFocus(Qt::OtherFocusReason);
    // Unlike geometry and focus above, this also runs for spontaneous shows: restoring a minimised
    // window must bring back the driver that hideEvent() dropped. The check on m_driver prevents a
    // second one.
    if (m_translator && !m_driver) {
        m_driver = std::make_unique<NarrationTranslationDriver>(m_mode, m_translator);
        connect(m_mode, &DrivingMode::translationRequestsChanged, m_driver.get(),
            &NarrationTranslationDriver::pendingChanged);
        // A request published before the screen appeared is answered now.
        m_driver->pendingChanged();
    }
}

// Destroying the driver also removes its signal connection; the next showEvent() builds and
// connects a new one.
void DrivingModeView::hideEvent(QHideEvent *event)
{
    // Ends the running batch; a pending request then runs out its wait.
    m_driver.reset();
    QDialog::hideEvent(event);
}

// QDialog sends both Escape and the window's close here.
void DrivingModeView::reject()
{
    leave();
}

// The mode is stopped before the callback runs, so the callback finds the drive already ended, and
// the dialog is still open at that point.
void DrivingModeView::leave()
{
    m_mode->stop();
    if (m_onExit)
        m_onExit();
    // Must be accept(): reject() is overridden to call leave() and would recurse without end.
    // Closing hides the dialog, which drops the driver.
    accept();
}
