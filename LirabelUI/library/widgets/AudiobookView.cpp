/*
 * Shows an audiobook in a dialog with three stacked pages: a waiting message, a message for a book
 * without audio, and the player itself. The playback object, owned by the dialog, does the work;
 * the widgets send it commands, and its signals come back to the refresh methods, which read its
 * state again and rewrite the labels. The first real show starts the load, audiobookRead then
 * picks the page, and hiding or destroying the dialog tears the playback down. The flag m_onScreen
 * pairs each load with a single teardown.
 */
#include "LirabelUI/library/widgets/AudiobookView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/library/widgets/AudiobookCarMode.h"
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookCover.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These values are the indexes of m_pages, so the constructor must add the pages in this same
// order; page() hands the number out as it is.
enum Page { reading, unreadable, player };

QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Titles and authors come from the book's data: with automatic detection a title holding "<b>"
    // would be read as markup instead of being shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

QFont scaled(const QFont &base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

AudiobookView::AudiobookView(qint64 bookID, const QString &folder, const LibraryBook &book,
    AudiobookPlayback::Services services, QWidget *parent)
    : QDialog(parent)
    , m_playback(new AudiobookPlayback(bookID, folder, book, std::move(services), this))
{
    setWindowTitle(book.title);
    setWindowModality(Qt::WindowModal);
    resize(640, 740);

    m_close = new QPushButton(
        AudiobookIcons::icon(QStringLiteral("xmark")), L10n::string(QStringLiteral("Fermer")), this);
    // Push buttons in a dialog are auto-default in Qt, so one of them would be chosen as the one
    // Enter presses. Enter is left to the shortcuts below, which click the focused button.
    m_close->setAutoDefault(false);
    m_close->setAccessibleName(m_close->text());
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_car = new QPushButton(
        AudiobookIcons::icon(QStringLiteral("car")), L10n::string(QStringLiteral("Mode voiture")), this);
    m_car->setAutoDefault(false);
    m_car->setAccessibleName(m_car->text());
    // Stays off until audiobookRead finds at least one segment.
    m_car->setEnabled(false);
    m_car->setVisible(m_playback->hasCarMode());
    connect(m_car, &QPushButton::clicked, m_playback, &AudiobookPlayback::startDriving);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_close);
    bar->addStretch(1);
    bar->addWidget(m_car);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(
        makeMessage(L10n::string(QStringLiteral("Ouverture du livre audio…")), QString(), false));
    m_pages->addWidget(makeMessage(L10n::string(QStringLiteral("Livre audio illisible")),
        L10n::string(QStringLiteral("Aucun fichier audio dans ce livre.")), true));
    // Creates the labels and the cover that the refresh methods write to, so it must run before
    // the connections at the end of the constructor.
    m_pages->addWidget(makePlayer());
    m_pages->setCurrentIndex(reading);

    auto *column = new QVBoxLayout(this);
    column->addLayout(bar);
    column->addWidget(m_pages, 1);

    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        // On the two message pages the key does nothing.
        if (m_pages->currentIndex() == player)
            m_playback->togglePlayPause();
    });
    // Space plays and pauses wherever the focus is, so Enter presses the
    // focused button: the keyboard's only way to the speed and sleep menus.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            // The cast gives null when the focus is nowhere or on something other than a button,
            // and Enter then does nothing. A disabled button ignores click() as well.
            if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()))
                button->click();
        });
    }

    connect(m_playback, &AudiobookPlayback::audiobookRead, this, &AudiobookView::audiobookRead);
    connect(m_playback, &AudiobookPlayback::artworkChanged, this,
        [this] { m_cover->setArtwork(m_playback->artwork()); });
    connect(m_playback, &AudiobookPlayback::positionChanged, this, &AudiobookView::refreshChapter);
    connect(m_playback->player(), &NarrationPlayer::stateChanged, this, &AudiobookView::refreshFailure);
    connect(m_playback, &AudiobookPlayback::showingDrivingChanged, this, &AudiobookView::presentDriving);
}

// Covers a dialog destroyed while still shown. The base destructor hides the window too late for
// the hideEvent of this class to be called, so the teardown has to happen here, while m_playback,
// a child object, is still alive.
AudiobookView::~AudiobookView()
{
    if (m_onScreen)
        m_playback->teardown();
}

QWidget *AudiobookView::makeMessage(const QString &title, const QString &detail, bool withIcon)
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    // Equal stretches above and below hold the message at mid-height.
    column->addStretch(1);
    if (withIcon) {
        auto *icon = new QLabel(page);
        icon->setPixmap(AudiobookIcons::icon(QStringLiteral("headphones")).pixmap(64, 64));
        icon->setAlignment(Qt::AlignHCenter);
        column->addWidget(icon);
    }
    QLabel *heading = centredLabel(title, page);
    heading->setFont(scaled(font(), 1.4, QFont::DemiBold));
    column->addWidget(heading);
    if (!detail.isEmpty()) {
        QLabel *text = centredLabel(detail, page);
        text->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(text);
    }
    column->addStretch(1);
    return page;
}

// Builds the player page from top to bottom and keeps pointers to the parts that change later.
// Only the book's own data is filled in here; the chapter texts start empty and wait for
// refreshChapter, the failure label for refreshFailure.
QWidget *AudiobookView::makePlayer()
{
    const LibraryBook &book = m_playback->book();
    auto *content = new QWidget;
    content->setMaximumWidth(560);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);

    m_cover = new AudiobookCover(content);
    column->addSpacing(12);
    column->addWidget(m_cover, 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *title = centredLabel(book.title, content);
    title->setFont(scaled(font(), 1.35, QFont::DemiBold));
    titles->addWidget(title);
    const QString authors = book.authors.join(QStringLiteral(", "));
    if (!authors.isEmpty()) {
        QLabel *by = centredLabel(authors, content);
        by->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(by);
    }
    column->addLayout(titles);

    auto *chapter = new QVBoxLayout;
    chapter->setSpacing(6);
    m_chapterTitle = centredLabel(QString(), content);
    m_chapterTitle->setFont(scaled(font(), 1.1, QFont::DemiBold));
    // At most two lines: the height of two, the rest cut by the label.
    m_chapterTitle->setMaximumHeight(QFontMetrics(m_chapterTitle->font()).lineSpacing() * 2 + 2);
    m_chapterCaption = centredLabel(QString(), content);
    m_chapterCaption->setFont(scaled(font(), 0.9, QFont::Normal));
    m_chapterCaption->setForegroundRole(QPalette::PlaceholderText);
    chapter->addWidget(m_chapterTitle);
    chapter->addWidget(m_chapterCaption);
    column->addLayout(chapter);

    m_position = new AudiobookPositionBar(m_playback, content);
    column->addWidget(m_position);
    m_transport = new AudiobookTransport(m_playback, content);
    column->addWidget(m_transport);
    // Where play was pressed, what went wrong: the orange of the player's other warnings.
    m_failure = CoreWidgets::plainLabel(QString(), content, QStringLiteral("playbackFailure"));
    m_failure->setAlignment(Qt::AlignHCenter);
    QPalette orange = m_failure->palette();
    orange.setColor(QPalette::WindowText, QColor(0xB3, 0x50, 0x00));
    m_failure->setPalette(orange);
    m_failure->hide();
    column->addWidget(m_failure);
    m_failureAnnouncement = new SpokenAnnouncement(m_failure);

    auto *menus = new QHBoxLayout;
    m_speed = new AudiobookSpeedMenu(m_playback, content);
    m_sleep = new AudiobookSleepMenu(m_playback->sleepTimer(), content);
    m_chaptersButton = new QPushButton(AudiobookIcons::icon(QStringLiteral("list-bullet")),
        L10n::string(QStringLiteral("Chapitres")), content);
    m_chaptersButton->setAutoDefault(false);
    m_chaptersButton->setAccessibleName(m_chaptersButton->text());
    connect(m_chaptersButton, &QPushButton::clicked, this, &AudiobookView::showChapters);
    menus->addWidget(m_speed);
    menus->addStretch(1);
    menus->addWidget(m_sleep);
    menus->addStretch(1);
    menus->addWidget(m_chaptersButton);
    column->addLayout(menus);
    column->addStretch(1);

    // The column keeps its reading width and stays centred on a wide window.
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->addStretch(1);
    // The weight of 1000 against 1 gives the content nearly all the width until it meets its
    // maximum of 560; what is left is then split evenly. In a holder 800 wide, 240 remain, about
    // 120 on each side.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    auto *scroll = SheetScroll::make(this);
    scroll->setWidget(holder);
    return scroll;
}

int AudiobookView::page() const
{
    return m_pages->currentIndex();
}

// Ends the waiting page once the playback has finished reading the folder. No audiobook value
// means the unreadable page. The chapter labels are filled here too, so that they are right before
// any position is reported.
void AudiobookView::audiobookRead()
{
    const bool readable = m_playback->audiobook().has_value();
    m_pages->setCurrentIndex(readable ? player : unreadable);
    m_car->setEnabled(!m_playback->segments().isEmpty());
    refreshChapter();
}

// Tracks count from 0 and readers from 1: track 0 of 12 segments reads as chapter 1 of 12.
void AudiobookView::refreshChapter()
{
    m_chapterTitle->setText(m_playback->chapterTitle());
    m_chapterCaption->setText(L10n::string(QStringLiteral("Chapitre %1$@ sur %2$@"),
        m_playback->currentPosition().track + 1, static_cast<qint64>(m_playback->segments().size())));
}

// Runs on every state change of the narration player, so leaving the failed state empties and
// hides the label again by the same path that filled it.
void AudiobookView::refreshFailure()
{
    const NarrationState &state = m_playback->player()->state();
    const bool failed = state.kind() == NarrationState::Kind::failed;
    const QString message = failed ? state.failureMessage() : QString();
    m_failure->setText(message);
    m_failure->setAccessibleName(message);
    m_failure->setVisible(failed);
    // Said by a screen reader as it appears, not only when the label is reached.
    m_failureAnnouncement->announceNotice(message);
}

void AudiobookView::showChapters()
{
    // A second press while the sheet is open changes nothing. The sheet deletes itself on closing,
    // and m_chapters, a QPointer, then turns null by itself, which lets the next press build a new
    // one.
    if (m_chapters)
        return;
    m_chapters = new AudiobookChaptersSheet(m_playback, this);
    m_chapters->setAttribute(Qt::WA_DeleteOnClose);
    m_chapters->open();
}

void AudiobookView::presentDriving(bool showing)
{
    // Behind the car screen the player is inert, for assistive actions too:
    // one player, one sound.
    m_pages->setEnabled(!showing);
    AudiobookCarMode *car = m_playback->carMode();
    if (!showing || !car)
        return;
    // The callback is kept by the car screen and may run after this dialog and its playback are
    // gone; the QPointer is null by then and the call is skipped.
    QPointer<AudiobookPlayback> playback(m_playback);
    car->present(this, [playback] {
        if (playback)
            playback->drivingClosed();
    });
}

void AudiobookView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // loading again there would disturb a book that is already open.
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    m_playback->load();
}

void AudiobookView::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A minimised window is still on screen; a closed one goes away.
    if (event->spontaneous() || !m_onScreen)
        return;
    // Cleared before the teardown, so the destructor does not run it a second time. A later show
    // finds the flag down and loads the book afresh.
    m_onScreen = false;
    m_playback->teardown();
}
