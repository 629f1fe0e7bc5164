/*
 * Shows a digest's text in a dialog and reads it aloud on request. The listen button and the
 * narration bar take turns in the bottom layout: startPlayback() creates a player and a bar and
 * hides the button, and closeBar() discards both and shows it again. A set m_player therefore
 * means that a playback is in place.
 */
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/digests/DigestNarration.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/SystemNarrator.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

DigestPlaybackView::DigestPlaybackView(const DigestScript &script, const QString &bookTitle,
    ReadingLocationStore *locations, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_script(script)
    , m_bookTitle(bookTitle)
    , m_locations(locations)
    , m_settings(settings)
{
    setWindowTitle(title(script.plan.format));
    setAccessibleName(title(script.plan.format));
    ScreenFit::resize(this, QSize(720, 560));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(title(script.plan.format), this);
    // Without this the label would guess the format and could render a title that looks like
    // markup.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading->setFont(headingFont);
    top->addWidget(heading);
    top->addStretch();
    auto *close = new QPushButton(
        QIcon::fromTheme(QStringLiteral("window-close"), style()->standardIcon(QStyle::SP_DialogCloseButton)),
        L10n::string(QStringLiteral("Fermer")), this);
    close->setAccessibleName(L10n::string(QStringLiteral("Fermer")));
    connect(close, &QPushButton::clicked, this, &DigestPlaybackView::closeView);
    top->addWidget(close);
    layout->addLayout(top);

    // The script as written, speaker marks included; selectable, never editable.
    auto *text = new QPlainTextEdit(script.text, this);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A column of at most 640 points, against the leading edge.
    text->setMaximumWidth(640 + 2 * text->frameWidth() + 24);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    text->setAccessibleName(L10n::string(QStringLiteral("Texte du résumé")));
    auto *column = new QHBoxLayout;
    // The text takes the spare width up to its maximum; beyond that the empty stretch takes the
    // rest, which holds the column at the leading edge.
    column->addWidget(text, 1);
    column->addStretch(0);
    layout->addLayout(column, 1);

    // Kept as a member because startPlayback() later adds the bar here, where the button was.
    m_bottom = new QVBoxLayout;
    m_listenButton = new QPushButton(
        QIcon::fromTheme(QStringLiteral("media-playback-start"), style()->standardIcon(QStyle::SP_MediaPlay)),
        L10n::string(QStringLiteral("Écouter")), this);
    m_listenButton->setAccessibleName(L10n::string(QStringLiteral("Écouter")));
    m_listenButton->setDefault(true);
    m_listenButton->setMinimumHeight(m_listenButton->sizeHint().height() + 12);
    connect(m_listenButton, &QPushButton::clicked, this, &DigestPlaybackView::startPlayback);
    m_bottom->addWidget(m_listenButton);
    layout->addLayout(m_bottom);
}

DigestPlaybackView::~DigestPlaybackView()
{
    // The dialog can be destroyed without passing through closeView(), so the player is stopped
    // here as well.
    if (m_player)
        m_player->stop();
}

void DigestPlaybackView::startPlayback()
{
    // A second call during a playback would otherwise replace the player and leave the first one
    // running. closeBar() clears the pointer, which lets the button start again.
    if (m_player)
        return;
    m_player = new NarrationPlayer(m_locations, m_settings, NarrationPlayer::defaultNarratorFactory, this);
    const QString language = m_script.spokenLanguage();
    // Without settings there is no preferred voice, and the choice rests on the language and the
    // available voices.
    const std::optional<QString> preferred
        = m_settings ? m_settings->voiceIdentifier(language) : std::nullopt;
    const auto [voiceA, voiceB]
        = DigestNarration::conversationVoices(language, preferred, SystemNarrator::availableVoices());
    const QList<NarrationSegment> segments
        = DigestNarration::digestNarrationSegments(voiceA, voiceB, m_script);
    // The segments must be loaded before play() below. The position format comes from the plan and
    // goes in with the book's ID, while the speech locale follows the script's language, not the
    // interface's.
    m_player->load(segments, m_script.bookID, DigestNarration::positionFormat(m_script.plan),
        title(m_script.plan.format), m_bookTitle, std::nullopt, ReadingLanguages::speechLocale(language));

    m_bar = new NarrationBar(
        m_player, nullptr, nullptr, [this] { closeBar(); }, this);
    m_listenButton->hide();
    m_bottom->addWidget(m_bar);
    m_bar->show();
    m_player->play(true);
}

void DigestPlaybackView::closeBar()
{
    // Runs from the bar's own close button: let the bar finish before it goes.
    if (m_bar)
        m_bar->deleteLater();
    // Cleared at once, although the object lives on until the event loop deletes it, so that the
    // next click on the listen button builds a new player and bar.
    m_bar = nullptr;
    if (m_player)
        m_player->deleteLater();
    m_player = nullptr;
    m_listenButton->show();
}

void DigestPlaybackView::closeView()
{
    // accept() hides the dialog but does not by itself destroy it, so the destructor cannot be
    // relied on to stop the player at this point.
    if (m_player)
        m_player->stop();
    accept();
}
