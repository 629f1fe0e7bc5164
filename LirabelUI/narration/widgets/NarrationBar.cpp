/*
 * Shows what a narration player and the reader's narration are doing, and passes the listener's
 * presses back to them. buildLayout() makes the widgets once; from then on the change signals run
 * refresh(), which reads the current state again and sets the widgets from it, so a signal need
 * not carry what changed. The language and speed menus keep their entries and only move their
 * check marks, while the voice menu is rebuilt when its list of voices changes. The narration may
 * be null, in which case the language button and the narration's own rows stay hidden.
 */
#include "LirabelUI/narration/widgets/NarrationBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/PlaybackRate.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/core/widgets/GlyphIcon.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/ScaledFont.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/translation/NarrationTranslationDriver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor failureColor(0xE6, 0x7E, 0x22); // orange
} // namespace

NarrationBar::NarrationBar(NarrationPlayer *player, ReaderNarration *narration,
                           std::shared_ptr<OnDeviceTranslator> translator, std::function<void()> onClose,
                           QWidget *parent)
    : QWidget(parent), m_player(player), m_narration(narration), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("narrationBar"));
    // A child widget paints no background of its own by default; with this, what lies behind the
    // bar does not show through between the controls.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Comes before the connections and the first refresh(), which uses the labels, buttons and
    // menus without checking that they exist.
    buildLayout();

    connect(player, &NarrationPlayer::stateChanged, this, &NarrationBar::refresh);
    connect(player, &NarrationPlayer::narratorChanged, this, &NarrationBar::refresh);
    connect(player, &NarrationPlayer::rateChanged, this, &NarrationBar::refresh);
    connect(player, &NarrationPlayer::voicesChanged, this, &NarrationBar::refresh);
    connect(player, &NarrationPlayer::voiceIdentifierChanged, this, &NarrationBar::refresh);
    connect(player, &NarrationPlayer::languageChanged, this, &NarrationBar::refresh);
    if (narration) {
        connect(narration, &ReaderNarration::isPreparingChanged, this, &NarrationBar::refresh);
        connect(narration, &ReaderNarration::failureChanged, this, &NarrationBar::refresh);
        connect(narration, &ReaderNarration::languageChanged, this, &NarrationBar::refresh);
        if (translator) {
            // The translation session lives exactly as long as the bar.
            m_driver = new NarrationTranslationDriver(narration, std::move(translator), this);
            connect(narration, &ReaderNarration::pendingChanged, m_driver,
                    &NarrationTranslationDriver::pendingChanged);
            // The signal may have gone out before the driver was connected, so the driver is
            // called once by hand to catch up with work already waiting.
            m_driver->pendingChanged();
        }
    }
    // No signal has come yet at this point: this call gives the widgets their first texts and
    // hides the rows that have nothing to say.
    refresh();
}

NarrationBar::~NarrationBar() = default;

void NarrationBar::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->setContentsMargins(12, 12, 12, 12);
    const QFont footnote = CoreWidgets::scaledFont(font(), 0.85);
    const QFont caption = CoreWidgets::scaledFont(font(), 0.8);

    // A widget rather than a bare layout, so that refresh() can show or hide the spinner and its
    // text with one call.
    m_preparationRow = new QWidget(this);
    m_preparationRow->setObjectName(QStringLiteral("preparationRow"));
    auto *preparation = new QHBoxLayout(m_preparationRow);
    preparation->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_preparationRow);
    spinner->setRange(0, 0); // busy indicator
    spinner->setTextVisible(false);
    spinner->setMaximumSize(40, 10);
    preparation->addWidget(spinner);
    m_preparationLabel = CoreWidgets::plainLabel(QString(), m_preparationRow, QStringLiteral("preparationLabel"));
    m_preparationLabel->setFont(footnote);
    preparation->addWidget(m_preparationLabel, 1);
    column->addWidget(m_preparationRow);

    m_failureRow = new QWidget(this);
    m_failureRow->setObjectName(QStringLiteral("narrationFailureRow"));
    auto *failure = new QVBoxLayout(m_failureRow);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(4);
    m_failureLabel = CoreWidgets::plainLabel(QString(), m_failureRow, QStringLiteral("narrationFailureLabel"));
    m_failureLabel->setFont(caption);
    // Starts from the label's own palette, so that only the text colour differs from the other
    // labels.
    QPalette orange = m_failureLabel->palette();
    orange.setColor(QPalette::WindowText, failureColor);
    m_failureLabel->setPalette(orange);
    failure->addWidget(m_failureLabel);
    m_retryButton = new QPushButton(L10n::string(QStringLiteral("Réessayer")), m_failureRow);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    m_retryButton->setFont(caption);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
        if (m_narration)
            m_narration->setLanguage(m_narration->language()); // a retry from the window's start
    });
    failure->addWidget(m_retryButton, 0, Qt::AlignLeft);
    column->addWidget(m_failureRow);

    m_sentenceLabel = CoreWidgets::plainLabel(QString(), this, QStringLiteral("sentenceLabel"));
    m_sentenceLabel->setFont(footnote);
    m_sentenceLabel->setForegroundRole(QPalette::PlaceholderText);
    // Kept at the top so that the start of a long sentence stays in view when the height limit
    // cuts it.
    m_sentenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The limit follows the font: with a line spacing of 16 pixels it is 34.
    m_sentenceLabel->setMaximumHeight(QFontMetrics(footnote).lineSpacing() * 2 + 2); // two lines at most
    m_sentenceLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(m_sentenceLabel);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(20);
    // Each button joins the row as it is made, so the order of the calls below is the order along
    // the row and, by default, the order of the Tab key too. The object name must be Latin-1 text.
    auto makeButton = [this, controls](const char *name, const QString &accessible) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true); // the plain button style
        button->setAccessibleName(accessible);
        controls->addWidget(button);
        return button;
    };
    m_previousButton = makeButton("previousButton", L10n::string(QStringLiteral("Précédent")));
    m_previousButton->setIcon(GlyphIcon::themed(this, "media-skip-backward", QStyle::SP_MediaSkipBackward));
    // The narrator is asked for at each press and not captured, because the player can change it
    // while the bar is open.
    connect(m_previousButton, &QToolButton::clicked, this, [this] {
        if (m_player && m_player->narrator())
            m_player->narrator()->previous();
    });
    m_playPauseButton = makeButton("playPauseButton", L10n::string(QStringLiteral("Lecture ou pause")));
    m_playPauseButton->setMinimumWidth(34);
    // Whether it plays is read after its name ("En lecture", "En pause"),
    // and said once as it changes: a check box's "cochée" says neither.
    m_playPauseButton->setIconSize(QSize(24, 24));
    connect(m_playPauseButton, &QToolButton::clicked, this, &NarrationBar::togglePlayback);
    m_nextButton = makeButton("nextButton", L10n::string(QStringLiteral("Suivant")));
    m_nextButton->setIcon(GlyphIcon::themed(this, "media-skip-forward", QStyle::SP_MediaSkipForward));
    connect(m_nextButton, &QToolButton::clicked, this, [this] {
        if (m_player && m_player->narrator())
            m_player->narrator()->next();
    });
    // The stretch takes the spare width, which keeps previous, play and next at one end and the
    // language, speed, voice and close buttons at the other.
    controls->addStretch(1);

    m_languageButton = makeButton("languageButton", L10n::string(QStringLiteral("Langue de lecture audio")));
    m_languageButton->setFont(CoreWidgets::scaledFont(font(), 0.85, QFont::DemiBold));
    m_languageMenu = new QMenu(m_languageButton);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    // Only makes the two entries; their texts come from updateLanguageMenu() during refresh().
    buildLanguageMenu();
    ButtonMenu::attach(m_languageButton, m_languageMenu);

    m_speedButton = makeButton("speedButton", L10n::string(QStringLiteral("Vitesse")));
    QFont speedFont = CoreWidgets::scaledFont(font(), 0.85, QFont::Medium);
    // Digits of equal width keep the button from changing size between speed labels of the same
    // length.
    speedFont.setFamilies({QStringLiteral("monospace")});
    m_speedButton->setFont(speedFont);
    m_speedMenu = new QMenu(m_speedButton);
    m_speedMenu->setObjectName(QStringLiteral("speedMenu"));
    buildSpeedMenu();
    ButtonMenu::attach(m_speedButton, m_speedMenu);

    m_voiceButton = makeButton("voiceButton", L10n::string(QStringLiteral("Voix")));
    m_voiceButton->setIcon(GlyphIcon::themed(this, "audio-volume-high", QStyle::SP_MediaVolume));
    m_voiceMenu = new QMenu(m_voiceButton);
    m_voiceMenu->setObjectName(QStringLiteral("voiceMenu"));
    // Voices that came while it was open are listed at its next opening.
    connect(m_voiceMenu, &QMenu::aboutToShow, this, &NarrationBar::updateVoiceMenu);
    ButtonMenu::attach(m_voiceButton, m_voiceMenu);

    m_closeButton = makeButton("closeButton", L10n::string(QStringLiteral("Fermer")));
    // Beside the reader's own "Fermer": a screen reader tells the two apart.
    m_closeButton->setAccessibleName(L10n::string(QStringLiteral("Fermer la lecture audio")));
    m_closeButton->setIcon(GlyphIcon::themed(this, "window-close", QStyle::SP_DialogCloseButton));
    connect(m_closeButton, &QToolButton::clicked, this, &NarrationBar::closeNarration);
    column->addLayout(controls);

    // Apart from the failure row above: this label shows the player's own failed state and has no
    // retry button, while that row shows a failure of the narration. Both can be on screen
    // together.
    m_playerFailureLabel = CoreWidgets::plainLabel(QString(), this, QStringLiteral("playerFailureLabel"));
    m_playerFailureLabel->setFont(caption);
    QPalette playerOrange = m_playerFailureLabel->palette();
    playerOrange.setColor(QPalette::WindowText, failureColor);
    m_playerFailureLabel->setPalette(playerOrange);
    column->addWidget(m_playerFailureLabel);
    // One announcer serves both refresh(), which reports failures as they show, and
    // togglePlayback(), which explains a press that plays nothing.
    m_failureAnnouncement = new SpokenAnnouncement(this);
}

// refresh() runs at every state change, which during speech can be several times a sentence, so
// the value is compared before it is set.
void NarrationBar::describeValue(QToolButton *button, const QString &value)
{
    // The value the button shows, read after its name; told only when it changes.
    if (button->accessibleDescription() != value)
        button->setAccessibleDescription(value);
}

// The target language while the translation is listened to, otherwise the language of the
// original; empty without a narration.
QString NarrationBar::listeningLanguageCode() const
{
    if (!m_narration)
        return {};
    return m_narration->language() == ReaderNarration::Language::translation ? m_narration->targetLanguage()
                                                                             : m_narration->originalLanguage();
}

// Can be run at any time and as often as needed: it reads from the player and the narration and
// changes only the bar.
void NarrationBar::refresh()
{
    if (!m_player)
        return;
    // One copy serves the whole pass, so that the sentence, the play button and the failure text
    // cannot show different moments.
    const NarrationState state = m_player->state();
    const bool hasNarration = !m_narration.isNull();

    m_preparationRow->setVisible(hasNarration && m_narration->isPreparing());
    // The text is set only while preparing. Afterwards the hidden label keeps its old text, which
    // is why whyNothingPlays() asks isPreparing() before it reads the label.
    if (hasNarration && m_narration->isPreparing()) {
        m_preparationLabel->setText(
            L10n::string(QStringLiteral("Préparation de la traduction audio (%1$@)…"),
                         ReadingLanguages::displayName(m_narration->targetLanguage(), L10n::locale())));
    }
    const bool narrationFailed = hasNarration && m_narration->failure().has_value();
    m_failureRow->setVisible(narrationFailed);
    m_failureLabel->setText(narrationFailed ? *m_narration->failure() : QString());

    // A state without an utterance gives null, and the sentence label is then hidden and emptied.
    const NarrationState::Utterance *utterance = state.utterance();
    m_sentenceLabel->setVisible(utterance != nullptr);
    m_sentenceLabel->setText(utterance ? utterance->text : QString());

    // Without a narrator the three playback buttons stay in place but are disabled, so the row
    // does not shift when one arrives. focusPlayback() relies on this to tell whether there is
    // anything to play.
    const bool hasNarrator = m_player->narrator() != nullptr;
    m_previousButton->setEnabled(hasNarrator);
    m_playPauseButton->setEnabled(hasNarrator);
    m_nextButton->setEnabled(hasNarrator);
    const bool speaking = state.isSpeaking();
    m_playPauseButton->setIcon(speaking ? GlyphIcon::themed(this, "media-playback-pause", QStyle::SP_MediaPause)
                                        : GlyphIcon::themed(this, "media-playback-start", QStyle::SP_MediaPlay));
    // A dynamic property that names the icon on show; unlike the icon itself it can be read back
    // as text.
    m_playPauseButton->setProperty("symbol", speaking ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    describeValue(m_playPauseButton,
        speaking ? L10n::string(QStringLiteral("En lecture")) : L10n::string(QStringLiteral("En pause")));

    m_languageButton->setVisible(hasNarration);
    if (hasNarration) {
        m_languageButton->setText(ReadingLanguages::shortCode(listeningLanguageCode()));
        describeValue(
            m_languageButton, ReadingLanguages::displayName(listeningLanguageCode(), L10n::locale()));
        updateLanguageMenu();
    }
    m_speedButton->setText(PlaybackRate::label(m_player->rate()));
    describeValue(m_speedButton, m_speedButton->text());
    updateSpeedMenu();
    // The button depends on all of the player's voices, while the menu lists only those for its
    // language. It can therefore open a menu whose only choice is the system voice.
    m_voiceButton->setVisible(!m_player->voices().isEmpty());
    updateVoiceMenu();

    const bool playerFailed = state.kind() == NarrationState::Kind::failed;
    // Empty unless the player failed. When the narration has failed too, both labels show but only
    // the narration's message is announced.
    const QString playerFailure = playerFailed ? state.failureMessage() : QString();
    m_playerFailureLabel->setVisible(playerFailed);
    m_playerFailureLabel->setText(playerFailure);
    // What failed is said as it shows, where the listener's keys are: the bar.
    m_failureAnnouncement->announceNotice(narrationFailed ? *m_narration->failure() : playerFailure);
}

void NarrationBar::buildLanguageMenu()
{
    // The entries start without text because the names depend on the narration, whose languages
    // can change later. The handler captures the language itself, so it does not depend on the
    // text or on the check mark.
    const auto addEntry = [this](ReaderNarration::Language language) {
        QAction *entry = m_languageMenu->addAction(QString());
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, language] {
            if (m_narration)
                m_narration->setLanguage(language);
        });
        return entry;
    };
    m_originalEntry = addEntry(ReaderNarration::Language::original);
    m_translationEntry = addEntry(ReaderNarration::Language::translation);
}

// Uses m_narration without a check, so it may be called only when there is one, as refresh() does.
void NarrationBar::updateLanguageMenu()
{
    m_originalEntry->setText(m_narration->originalLanguageLabel());
    // The two entries are in no action group that would clear one when the other is checked, so
    // both marks are set each time.
    m_originalEntry->setChecked(m_narration->language() == ReaderNarration::Language::original);
    m_translationEntry->setText(ReadingLanguages::displayName(m_narration->targetLanguage(), L10n::locale()));
    m_translationEntry->setChecked(m_narration->language() == ReaderNarration::Language::translation);
}

void NarrationBar::buildSpeedMenu()
{
    for (double speed : PlaybackRate::options()) {
        QAction *entry = m_speedMenu->addAction(PlaybackRate::label(speed));
        entry->setCheckable(true);
        // The speed is stored as a number beside its label, so that updateSpeedMenu() can compare
        // values and need not read the text.
        entry->setData(speed);
        connect(entry, &QAction::triggered, this, [this, speed] {
            if (m_player)
                m_player->setRate(speed);
        });
    }
}

void NarrationBar::updateSpeedMenu()
{
    const double current = m_player->rate();
    // An exact comparison is enough for a rate picked in this menu, since the entry holds the same
    // double. A rate that is not among the options leaves every entry unchecked. setChecked() does
    // not emit triggered(), so moving the mark does not set the rate again.
    for (QAction *entry : m_speedMenu->actions())
        entry->setChecked(entry->data().toDouble() == current);
}

// Keeps the order of the player's list, so the comparison with m_listedVoices notices a new order
// as well as a new or missing voice.
QList<NarrationVoice> NarrationBar::languageVoices() const
{
    QList<NarrationVoice> voices;
    for (const NarrationVoice &voice : m_player->voices()) {
        if (voice.matches(m_player->language()))
            voices << voice;
    }
    return voices;
}

// Runs from refresh() and again just before the menu opens, when isVisible() is still false and a
// rebuild is allowed. A change that came while the menu was open is picked up in this way. The
// check marks are set on every call, with or without a rebuild.
void NarrationBar::updateVoiceMenu()
{
    // Rebuilt only while closed: an open menu whose entries were replaced
    // would leave the keys on nothing.
    if (!m_voiceMenu->isVisible() && m_listedVoices != languageVoices())
        rebuildVoiceMenu();
    const std::optional<QString> chosen = m_player->voiceIdentifier();
    for (QAction *entry : m_voiceMenu->actions()) {
        // The entry without data is the system voice, checked when no voice is chosen. The section
        // titles are separators and are skipped. A chosen voice that is not listed, such as one
        // for another language, leaves every entry unchecked.
        if (!entry->isSeparator())
            entry->setChecked(entry->data().isValid() ? chosen == entry->data().toString() : !chosen);
    }
}

void NarrationBar::rebuildVoiceMenu()
{
    // This deletes the menu's own entries along with their connections, so no pointer to a voice
    // entry may be kept from one rebuild to the next.
    m_voiceMenu->clear();
    // Stored before the sections are made, because addSection() reads its voices from here, and
    // kept afterwards so that updateVoiceMenu() can tell whether the menu is out of date.
    m_listedVoices = languageVoices();
    // Given no data on purpose: updateVoiceMenu() knows this entry by that.
    QAction *system = m_voiceMenu->addAction(L10n::string(QStringLiteral("Voix du système")));
    system->setCheckable(true);
    connect(system, &QAction::triggered, this, [this] {
        if (m_player)
            m_player->selectVoice(std::nullopt);
    });
    // Goes through the whole list once per section and skips the voices of the other kind, so each
    // voice lands in exactly one section and keeps its order there.
    const auto addSection = [this](const QString &title, bool enhanced) {
        m_voiceMenu->addSection(title);
        for (const NarrationVoice &voice : *m_listedVoices) {
            if (voice.isEnhanced != enhanced)
                continue;
            QAction *entry = m_voiceMenu->addAction(voice.name + QStringLiteral(" · ") + voice.language);
            entry->setCheckable(true);
            entry->setData(voice.id);
            // The id is copied into the handler, because voice refers to an element of
            // m_listedVoices, which the next rebuild replaces.
            connect(entry, &QAction::triggered, this, [this, id = voice.id] {
                if (m_player)
                    m_player->selectVoice(id);
            });
        }
    };
    addSection(L10n::string(QStringLiteral("Voix améliorées")), true);
    addSection(L10n::string(QStringLiteral("Voix de base")), false);
}

void NarrationBar::togglePlayback()
{
    if (!m_player)
        return;
    // Read before the toggle, since afterwards the state no longer tells whether the press meant
    // play or pause. A press that pauses must stay silent.
    const bool asksToPlay = !m_player->state().isSpeaking();
    m_player->togglePlayPause();
    // Run at once, so that the preparation text is up to date if whyNothingPlays() reads it below.
    refresh();
    // A press that plays nothing says why, even what the bar said before
    // (the listener may have been elsewhere, in car mode, as it showed).
    if (asksToPlay && !m_player->state().isSpeaking())
        m_failureAnnouncement->announce(whyNothingPlays());
}

// The first reason that holds is given: a failure of the narration, a failure of the player, a
// translation still being prepared, then the end of the text. The result is empty when none of
// them holds. The player must not be null, which togglePlayback() has checked.
QString NarrationBar::whyNothingPlays() const
{
    if (m_narration && m_narration->failure())
        return *m_narration->failure();
    const NarrationState &state = m_player->state();
    if (state.kind() == NarrationState::Kind::failed)
        return state.failureMessage();
    if (m_narration && m_narration->isPreparing())
        return m_preparationLabel->text();
    if (state.kind() == NarrationState::Kind::finished)
        return L10n::string(QStringLiteral("Fin de la lecture : il n'y a plus rien à lire."));
    return {};
}

// When neither button can take the focus, it stays where it was. isVisible() is true only once the
// bar itself is on screen, so the fallback to the language button works only after the bar is
// shown.
void NarrationBar::focusPlayback()
{
    // While a translation is prepared there is nothing to play yet: the
    // keys wait on the language being prepared.
    if (m_playPauseButton->isEnabled())
        m_playPauseButton->setFocus(Qt::OtherFocusReason);
    else if (m_languageButton->isVisible())
        m_languageButton->setFocus(Qt::OtherFocusReason);
}

void NarrationBar::closeNarration()
{
    // Preparation is called off before the player stops; the other order would leave a stopped
    // player with preparation still under way.
    if (m_narration)
        m_narration->cancel();
    if (m_player)
        m_player->stop();
    // Comes last because the callback may take the bar away, and nothing after it uses the bar's
    // members.
    if (m_onClose)
        m_onClose();
}
