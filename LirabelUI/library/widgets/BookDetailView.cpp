/*
 * Shows the sheet of one book and leads from it to the reader. The preparation object holds the
 * book and the phase of its download or conversion; each phase change runs phaseChanged, which
 * rebuilds the action area, and the file list once a file is ready. A press on the main or retry
 * button starts the preparation and leaves a wish in m_openWhenReady, which the ready phase uses
 * up by opening the file. Opening goes through m_reading, whose callback asks the presenter for
 * the dialog and sizes it.
 */
#include "LirabelUI/library/widgets/BookDetailView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/PaletteIcon.h"
#include "LirabelUI/core/widgets/ReadingWindow.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/AudiobookSummaryLabel.h"
#include "LirabelUI/library/widgets/BookSheetSections.h"
#include "LirabelUI/library/widgets/BookSheetText.h"
#include "LirabelUI/library/widgets/CoverImage.h"
#include "LirabelUI/library/widgets/LibraryWidgetKit.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

using Phase = BookPreparation::Phase;
using namespace LibraryWidgetKit;

namespace {

QString t(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

// A button found by name in tests, read by its text.
QPushButton *namedButton(const QString &text, const char *name, QWidget *parent, const QIcon &icon = {})
{
    auto *button = new QPushButton(icon, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(text);
    return button;
}

QPushButton *prominentButton(const QString &text, const char *name, const QIcon &icon, QWidget *parent)
{
    QPushButton *button = namedButton(text, name, parent, icon);
    // Makes Enter press this button when no other push button of the sheet has the focus.
    button->setDefault(true);
    button->setMinimumHeight(34);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A book opens at least 700 × 800 and as large as the window it opens from, so
// that reading takes the room the library had; never larger than the screen
// leaves room for, its title bar and borders included (a laptop's 768 lines
// too): the page number and the listening notices at its foot stay in sight.
void fitReadingWindow(QDialog *dialog, QWidget *opener)
{
    const QSize minimum(700, 800);
    QSize size = minimum;
    // expandedTo takes the larger of each side. A sheet of 640 by 720 over a library window of
    // 1280 by 760 gives 1280 by 800: the width of the library and the minimum height.
    if (QWidget *window = opener ? opener->window() : nullptr) {
        size = size.expandedTo(window->size());
        if (window->parentWidget())
            size = size.expandedTo(window->parentWidget()->window()->size());
    }
    // Without an opener the dialog itself tells which screen to measure.
    const QWidget *onScreen = opener ? opener : dialog;
    dialog->setMinimumSize(ScreenFit::within(onScreen, minimum));
    dialog->resize(ScreenFit::within(onScreen, size));
}

// The book as the server now has it: a conversion adds the produced format,
// whose file, just downloaded, gives its size.
LibraryBook withReadyFormat(LibraryBook book, const Phase &phase)
{
    // The check for a format already listed keeps a plain download, or a second call, from adding
    // it twice. The book is taken by value, so the preparation's own copy is left alone.
    if (phase.kind != Phase::Kind::ready || phase.format.isEmpty() || book.formats.contains(phase.format))
        return book;
    book.formats.append(phase.format);
    const QFileInfo file(phase.url);
    // Something that is not a regular file, such as a folder, is listed without a size.
    if (file.isFile())
        book.formatSizes.insert(phase.format, file.size());
    return book;
}

} // namespace

BookDetailView::BookDetailView(BookPreparation *preparation, std::shared_ptr<const CoverProvider> covers,
    std::function<void()> onFormatAdded, QWidget *parent)
    : QDialog(parent)
    , m_preparation(preparation)
    , m_covers(std::move(covers))
    , m_onFormatAdded(std::move(onFormatAdded))
    , m_reading(this, [this](const ReadableFile &file, QWidget *sheetParent) -> QDialog * {
        // The reader keeps the book's places with its own library, which
        // the sheet settled when it opened, whatever is connected since.
        LibraryBook book = m_preparation->book();
        if (!book.source)
            book.source = m_preparation->source();
        // With no presenter set the result is null, and there is no window to size.
        QDialog *dialog = m_presenter ? m_presenter(file, book, sheetParent) : nullptr;
        if (dialog)
            fitReadingWindow(dialog, sheetParent);
        return dialog;
    })
{
    ReadingWindow::exposeOpener(this);
    const LibraryBook &book = preparation->book();
    setWindowTitle(book.title);
    setAccessibleName(book.title);
    // On a small or scaled screen the sheet takes what fits; its content scrolls.
    ScreenFit::setMinimumSize(this, QSize(560, 0));
    ScreenFit::resize(this, QSize(640, 720));

    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // The symbol in the palette's text colour: the style's own is black on a dark palette too.
    auto *close = new QPushButton(PaletteIcon::following(QIcon::fromTheme(QStringLiteral("window-close"),
                                      style()->standardIcon(QStyle::SP_DialogCloseButton))),
        t("Fermer"), this);
    close->setAccessibleName(t("Fermer"));
    // Keeps the close button from becoming the one that Enter presses; that place is for the
    // prominent button of the actions.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch(1);
    outer->addLayout(bar);

    auto *scroll = SheetScroll::make(this);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(700);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);
    buildHeader(column);

    m_actions = new QWidget(content);
    m_actions->setObjectName(QStringLiteral("actions"));
    new QVBoxLayout(m_actions);
    m_actions->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_actions);

    // The preparation may be ready before the sheet opens, so the first list already goes through
    // withReadyFormat. The pointer is kept because rebuildFiles swaps this widget for a new one.
    m_files = BookSheetSections::files(withReadyFormat(book, preparation->phase()), content);
    column->addWidget(m_files);
    if (book.comments && !book.comments->isEmpty())
        column->addWidget(BookSheetSections::description(book, content));
    column->addWidget(BookSheetSections::details(book, content));
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The signal reports changes only, so the controls for the current phase are built by hand.
    // m_actions and m_files must both exist before the connection, as phaseChanged uses them.
    rebuildActions();
    connect(preparation, &BookPreparation::phaseChanged, this, &BookDetailView::phaseChanged);
}

void BookDetailView::buildHeader(QVBoxLayout *column)
{
    const LibraryBook &book = m_preparation->book();
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *cover = new CoverImage(book, m_covers, this);
    cover->setFixedSize(120, 180);
    cover->setCornerRadius(8);
    header->addWidget(cover, 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    QLabel *title = plainLabel(book.title, this, "title");
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    lines->addWidget(title);
    if (!book.authors.isEmpty()) {
        QLabel *authors = plainLabel(book.authors.join(QStringLiteral(", ")), this, "authors");
        secondary(authors, 1.0);
        lines->addWidget(authors);
    }
    if (book.series) {
        QLabel *series
            = plainLabel(*book.series + BookSheetText::volumeText(book.seriesIndex), this, "series");
        secondary(series, 0.95);
        lines->addWidget(series);
    }
    // A missing rating and a rating of zero both leave the line out.
    if (book.starsOutOfFive && *book.starsOutOfFive > 0) {
        QLabel *stars = plainLabel(BookSheetText::starsText(book.starsOutOfFive), this, "stars");
        QPalette palette = stars->palette();
        palette.setColor(QPalette::WindowText, QColor(0xF5, 0xB8, 0x00));
        stars->setPalette(palette);
        // A screen reader gets the number rather than the star signs: 4.5 reads "4.5" and 4.0
        // reads "4".
        stars->setAccessibleName(QString::number(*book.starsOutOfFive, 'g', 2));
        lines->addWidget(stars);
    }
    if (!book.tags.isEmpty()) {
        QLabel *tags = plainLabel(book.tags.join(QStringLiteral(" · ")), this, "tags");
        secondary(tags, 0.85);
        lines->addWidget(tags);
    }
    lines->addStretch(1);
    header->addLayout(lines, 1);
    column->addLayout(header);
}

void BookDetailView::rebuildActions()
{
    // The controls change with the phase; build them again from it.
    const auto children = m_actions->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The change of phase may come from a click on one of these very buttons, which is then still
    // sending its signal. Deleting it at once would destroy the sender in the middle of the call,
    // so it waits for the event loop.
    for (QWidget *child : children)
        child->deleteLater();
    auto *layout = static_cast<QVBoxLayout *>(m_actions->layout());
    layout->setSpacing(10);
    const Phase &phase = m_preparation->phase();
    const LibraryBook &book = m_preparation->book();
    // The controls of a phase all sit in one box, a direct child of m_actions, so the next rebuild
    // finds and removes them together.
    auto *box = new QWidget(m_actions);
    auto *controls = new QVBoxLayout(box);
    controls->setContentsMargins(0, 0, 0, 0);
    switch (phase.kind) {
    case Phase::Kind::notStarted: {
        const QIcon icon = book.needsConversion()
            ? QIcon::fromTheme(
                QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload))
            : QIcon::fromTheme(QStringLiteral("document-save"), style()->standardIcon(QStyle::SP_ArrowDown));
        QPushButton *button = prominentButton(m_preparation->actionTitle(), "prepare", icon, box);
        button->setEnabled(m_preparation->canStart());
        connect(button, &QPushButton::clicked, this, &BookDetailView::startAndOpen);
        controls->addWidget(button);
        break;
    }
    case Phase::Kind::downloading: {
        auto *row = new QHBoxLayout;
        auto *busy = new QProgressBar(box);
        // An empty range turns the bar into Qt's busy indicator, for a phase that shows no
        // percentage.
        busy->setRange(0, 0);
        busy->setMaximumWidth(80);
        busy->setAccessibleName(t("Téléchargement…"));
        row->addWidget(busy);
        row->addWidget(plainLabel(t("Téléchargement…"), box, "downloading"), 1);
        controls->addLayout(row);
        break;
    }
    case Phase::Kind::converting: {
        QLabel *title = plainLabel(t("Conversion sur le serveur"), box);
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        title->setFont(font);
        controls->addWidget(title);
        auto *bar = new QProgressBar(box);
        bar->setObjectName(QStringLiteral("conversionProgress"));
        bar->setRange(0, 100);
        // Zero, negative and NaN values fail the test and show as 0; the upper limit is applied
        // before the cast. 42.7 shows as 42 and 130 as 100.
        bar->setValue(phase.percent > 0 ? static_cast<int>(std::min(phase.percent, 100.0)) : 0);
        bar->setAccessibleName(t("Conversion sur le serveur"));
        controls->addWidget(bar);
        QLabel *message = plainLabel(
            phase.message.isEmpty() ? t("En attente…") : phase.message, box, "conversionMessage");
        secondary(message, 0.85);
        controls->addWidget(message);
        QPushButton *stop = namedButton(t("Interrompre"), "interrupt", box);
        // Only asks the preparation to stop; the controls change when it reports its next phase.
        connect(stop, &QPushButton::clicked, m_preparation, &BookPreparation::cancel);
        controls->addWidget(stop, 0, Qt::AlignLeft);
        break;
    }
    case Phase::Kind::failed: {
        QLabel *message = plainLabel(QStringLiteral("⚠ ") + phase.message, box, "failure");
        QPalette palette = message->palette();
        palette.setColor(QPalette::WindowText, QColor(0xE0, 0x7B, 0x00));
        message->setPalette(palette);
        controls->addWidget(message);
        QPushButton *retry = namedButton(t("Réessayer"), "retry", box);
        // Uses the same path as the first start, so a retry that succeeds also opens the book.
        connect(retry, &QPushButton::clicked, this, &BookDetailView::startAndOpen);
        controls->addWidget(retry, 0, Qt::AlignLeft);
        break;
    }
    case Phase::Kind::ready: {
        const bool audio = phase.format == u"AUDIOBOOK";
        // The reader shows the pages of some formats and only names the file
        // of the others: "Lire" is for the first.
        const QString label = audio ? t("Écouter")
            : LibraryBook::readerShowsFormat(phase.format)
            ? L10n::string(QStringLiteral("Lire (%1$@)"), phase.format)
            : L10n::string(QStringLiteral("Ouvrir (%1$@)"), phase.format);
        const QIcon icon = audio ? QIcon::fromTheme(QStringLiteral("audio-headphones"),
                               style()->standardIcon(QStyle::SP_MediaPlay))
                                 : QIcon::fromTheme(QStringLiteral("document-open"),
                                     style()->standardIcon(QStyle::SP_DialogOpenButton));
        QPushButton *button = prominentButton(label, "open", icon, box);
        // The phase is a reference into the preparation and may have changed by the time of the
        // click, so the button keeps its own copies.
        const QString url = phase.url;
        const QString format = phase.format;
        connect(button, &QPushButton::clicked, this, [this, url, format] { open(url, format); });
        controls->addWidget(button);
        if (audio)
            controls->addWidget(secondary(new AudiobookSummaryLabel(url, box), 0.85));
        break;
    }
    }
    // Added below the controls of whatever phase is current, whenever the preparation gives a
    // reason.
    if (const auto reason = m_preparation->unavailableReason()) {
        QLabel *why = plainLabel(*reason, box, "unavailableReason");
        secondary(why, 0.85);
        controls->addWidget(why);
    }
    layout->addWidget(box);
}

// Puts a new list in the place of the old one, so the sections around it keep their order. The
// cast relies on the list being a direct child of the content widget, whose layout is the column
// made in the constructor.
void BookDetailView::rebuildFiles()
{
    QWidget *files = BookSheetSections::files(
        withReadyFormat(m_preparation->book(), m_preparation->phase()), m_files->parentWidget());
    auto *column = static_cast<QVBoxLayout *>(m_files->parentWidget()->layout());
    column->replaceWidget(m_files, files);
    m_files->deleteLater();
    m_files = files;
}

void BookDetailView::startAndOpen()
{
    // Set before the start, because a preparation that reaches ready within the call would
    // otherwise run phaseChanged before the wish is known.
    m_openWhenReady = true;
    m_preparation->start();
}

void BookDetailView::phaseChanged()
{
    rebuildActions();
    // A copy: opening the reader may lead to a new phase.
    const Phase phase = m_preparation->phase();
    // Only a ready file can add a format to the list.
    if (phase.kind == Phase::Kind::ready)
        rebuildFiles();
    // A plain download becomes ready too, but brings no new format; the callback is for a book
    // that needed a conversion, and may be left unset.
    if (phase.kind == Phase::Kind::ready && m_preparation->book().needsConversion() && m_onFormatAdded)
        m_onFormatAdded();
    // A preparation that failed or went back to the start drops the wish, so a file that becomes
    // ready later does not open a reader nobody is waiting for.
    if (phase.kind == Phase::Kind::notStarted || phase.kind == Phase::Kind::failed)
        m_openWhenReady = false;
    // The exchange reads and clears the wish in one step, before open runs, so one press opens one
    // reader even if opening leads to another phase. It also comes before the visibility test: a
    // sheet that was closed meanwhile uses up the wish without opening anything.
    if (phase.kind == Phase::Kind::ready && std::exchange(m_openWhenReady, false) && isVisible())
        open(phase.url, phase.format);
}

// Reached from the open button and from phaseChanged alike. It only names the file to m_reading;
// the dialog is made by the callback given in the constructor. The url is a local path, which
// fromLocalFile turns into a real URL.
void BookDetailView::open(const QString &url, const QString &format)
{
    const LibraryBook &book = m_preparation->book();
    m_reading.set(ReadableFile { book.id, QUrl::fromLocalFile(url), format, book.title });
}
