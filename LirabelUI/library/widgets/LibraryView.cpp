#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/core/widgets/CompactToolButton.h"
#include "LirabelUI/core/widgets/GlyphIcon.h"
#include "LirabelUI/core/widgets/PlainMessageBox.h"
#include "LirabelUI/core/widgets/RowLabelFit.h"
#include "LirabelUI/core/widgets/ShortcutKeys.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryImporter.h"
#include "LirabelUI/library/widgets/LibraryWidgetKit.h"
#include "LirabelUI/library/widgets/PickedBooksLanding.h"
#include "LirabelUI/library/widgets/SearchField.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

QLabel *centredLabel(const QString &text, QWidget *parent)
{
    QLabel *label = LibraryWidgetKit::plainLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

CompactToolButton *toolButton(const QString &text, const QIcon &icon, QWidget *parent)
{
    // Squeezed (a small or scaled screen, a large font), the toolbar shows icons alone.
    auto *button = new CompactToolButton(parent);
    button->setText(text);
    button->setIcon(icon);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

LibraryView::LibraryView(UnifiedLibrary *library, ReadingLocationStore *locations, ReadingStatsStore *stats,
    PreparationFactory makePreparation, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_stats(stats)
    , m_makePreparation(std::move(makePreparation))
    , m_importer(new LibraryImporter(library, this))
    , m_sheet(this, [this](const LibraryBook &book, QWidget *parent) -> QDialog * {
        BookPreparation *preparation = m_makePreparation ? m_makePreparation(book) : nullptr;
        if (!preparation)
            return nullptr;
        UnifiedLibrary *library = m_library;
        const qint64 id = book.id;
        auto *sheet = new BookDetailView(
            preparation, m_covers, [library, id] { library->reloadOnDevice(id); }, parent);
        preparation->setParent(sheet);
        sheet->setReaderPresenter(m_presenter);
        return sheet;
    })
{
    setWindowTitle(t("Bibliothèque"));
    setAccessibleName(t("Bibliothèque"));
    connect(m_importer, &LibraryImporter::bookRequested, this, &LibraryView::select);
    connect(m_importer, &LibraryImporter::pickedBooksImported, this,
        [this](const QList<LibraryBook> &books) { m_pickedBooks->land(books); });
    m_sheet.setOnDismiss([this] {
        // Reading may have moved the book's position: its bar is read again.
        m_model->forgetProgressions();
        if (m_onBookClosed)
            m_onBookClosed();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());

    m_sourcePicker = new QWidget(this);
    auto *sourceRow = new QHBoxLayout(m_sourcePicker);
    sourceRow->setContentsMargins(12, 8, 12, 0);
    sourceRow->setSpacing(0);
    m_sources = new QButtonGroup(this);
    for (const UnifiedLibrary::Source source : UnifiedLibrary::allSources()) {
        auto *button = new QPushButton(UnifiedLibrary::title(source), m_sourcePicker);
        button->setCheckable(true);
        button->setAccessibleName(
            L10n::string(QStringLiteral("Source : %1$@"), UnifiedLibrary::title(source)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_sources->addButton(button, int(source));
        sourceRow->addWidget(button);
    }
    // On the state, not the click: the keyboard and assistive tools toggle too.
    connect(m_sources, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            m_library->setSource(static_cast<UnifiedLibrary::Source>(id));
    });
    layout->addWidget(m_sourcePicker);
    m_unreachable = new ServerUnreachableLine(this);
    layout->addWidget(m_unreachable);

    // The error and empty pages are made the first time they show: most
    // starts never need them, and the window opens sooner without them.
    m_pages = new QStackedWidget(this);
    m_gridPage = new QWidget(m_pages);
    auto *gridLayout = new QVBoxLayout(m_gridPage);
    gridLayout->setContentsMargins(12, 12, 12, 0);
    m_grid = new LibraryGridView(m_gridPage);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout->addWidget(m_grid, 1);
    m_loadingMore = new QProgressBar(m_gridPage);
    m_loadingMore->setRange(0, 0);
    m_loadingMore->setMaximumHeight(6);
    m_loadingMore->setTextVisible(false);
    m_loadingMore->setAccessibleName(t("Chargement de la suite…"));
    // Its place stays when it hides: the grid keeps its size while pages
    // come, instead of being laid out and painted whole twice per page.
    QSizePolicy keepPlace = m_loadingMore->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_loadingMore->setSizePolicy(keepPlace);
    gridLayout->addWidget(m_loadingMore);
    m_pages->addWidget(m_gridPage);
    layout->addWidget(m_pages, 1);

    m_overlay = new QLabel(t("Lecture du catalogue…"), m_pages);
    m_overlay->setTextFormat(Qt::PlainText);
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setAutoFillBackground(false);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setContentsMargins(8, 8, 8, 8);
    m_count->setAutoFillBackground(true);
    m_count->setBackgroundRole(QPalette::AlternateBase);
    m_count->setObjectName(QStringLiteral("countLine"));
    QFont small = m_count->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_count->setFont(small);
    layout->addWidget(m_count);

    // Made last: taking the on-device catalogue in may wait for the worker
    // decoding it, which had the building of the rest to finish meanwhile.
    m_model = new LibraryGridModel(library, locations, this);
    m_grid->setGridModel(m_model);
    m_pickedBooks = new PickedBooksLanding(m_grid, m_model, this);

    connect(m_grid, &QAbstractItemView::clicked, this,
        [this](const QModelIndex &index) { select(m_model->book(index.row())); });
    connect(m_grid, &QAbstractItemView::activated, this,
        [this](const QModelIndex &index) { select(m_model->book(index.row())); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &LibraryView::showContextMenu);
    // Paging follows what is on screen: the last visible card asks for more.
    connect(m_grid, &LibraryGridView::visibleRangeChanged, this,
        [this](int, int last) { m_library->loadMoreIfNeeded(m_model->book(last)); });

    connect(library, &UnifiedLibrary::contentChanged, this, &LibraryView::refresh);
    connect(library, &UnifiedLibrary::contentChanged, this, &LibraryView::selectWhenImported);
    connect(library, &UnifiedLibrary::sourceChanged, this, &LibraryView::refresh);
    connect(library, &UnifiedLibrary::calibreChanged, this, [this] {
        if (LibraryStore *store = m_library->calibre()) {
            connect(store, &LibraryStore::sortChanged, this, &LibraryView::refresh, Qt::UniqueConnection);
            // A new server side while its catalogue is on screen (the connection
            // applied again): its first page, as when the screen appears.
            if (isVisible() && !store->isLoading())
                loadFirstPageIfEmpty();
        }
        refresh();
    });
    if (LibraryStore *store = library->calibre())
        connect(store, &LibraryStore::sortChanged, this, &LibraryView::refresh, Qt::UniqueConnection);
    connect(library, &UnifiedLibrary::searchTextChanged, this, [this] {
        if (m_search->text() != m_library->searchText())
            m_search->setText(m_library->searchText());
    });
    if (m_stats)
        connect(m_stats, &ReadingStatsStore::statsChanged, this, &LibraryView::refreshStreak);
    refreshStreak();
    refresh();
}

QWidget *LibraryView::buildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("libraryToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);

    auto *title = new QLabel(t("Bibliothèque"), bar);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    row->addWidget(title);
    row->addSpacing(12);

    m_search = new SearchField(bar);
    m_search->setPlaceholderText(t("Titre, auteur…"));
    m_search->setAccessibleName(t("Rechercher"));
    m_search->setToolTip(
        ShortcutKeys::tooltip(t("Rechercher"), QKeySequence::keyBindings(QKeySequence::Find)));
    // The clear button shows only over some text: it is made with the first
    // text, which spares decoding its image while the window opens.
    connect(
        m_search, &QLineEdit::textChanged, this,
        [this] {
            m_search->setClearButtonEnabled(true);
            // Qt's clear button has an icon only: a screen reader needs its name.
            if (auto *clear = m_search->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
                clear->setText(t("Effacer la recherche"));
        },
        Qt::SingleShotConnection);
    // The magnifier is a button too: named, it searches as Return does.
    QAction *magnifier = m_search->addAction(
        GlyphIcon::themed(QStringLiteral("edit-find"), GlyphIcon::Glyph::search), QLineEdit::LeadingPosition);
    magnifier->setText(t("Rechercher"));
    connect(magnifier, &QAction::triggered, this, [this] { m_library->refresh(); });
    m_search->setText(m_library->searchText());
    // Any change of the text, not only typing: assistive tools set it whole.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_library->searchText())
            m_library->setSearchText(text);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_library->refresh(); });
    row->addWidget(m_search, 1);

    m_sortBox = new QWidget(bar);
    auto *sortRow = new QHBoxLayout(m_sortBox);
    sortRow->setContentsMargins(0, 0, 0, 0);
    auto *sortLabel = new QLabel(t("Trier"), m_sortBox);
    sortLabel->setTextFormat(Qt::PlainText);
    m_sort = new QComboBox(m_sortBox);
    m_sort->setAccessibleName(t("Trier"));
    sortLabel->setBuddy(m_sort);
    for (const LibraryStore::Sort sort : LibraryStore::allSorts())
        m_sort->addItem(LibraryStore::label(sort), int(sort));
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        m_library->setSort(static_cast<LibraryStore::Sort>(m_sort->itemData(index).toInt()));
    });
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(m_sort);
    row->addWidget(m_sortBox);

    CompactToolButton *add
        = toolButton(t("Ajouter"), GlyphIcon::themed(QStringLiteral("list-add"), GlyphIcon::Glyph::add), bar);
    add->setObjectName(QStringLiteral("add"));
    auto *menu = new QMenu(add);
    addImportEntries(menu);
    ButtonMenu::attach(add, menu);
    row->addWidget(add);

    CompactToolButton *vocabulary = toolButton(t("Vocabulaire"),
        GlyphIcon::themed(QStringLiteral("accessories-dictionary"), GlyphIcon::Glyph::vocabulary), bar);
    connect(vocabulary, &QToolButton::clicked, this, &LibraryView::vocabularyRequested);
    row->addWidget(vocabulary);

    CompactToolButton *stats = toolButton(t("Lecture"), {}, bar);
    m_statsButton = stats;
    connect(m_statsButton, &QToolButton::clicked, this, &LibraryView::statsRequested);
    row->addWidget(m_statsButton);
    m_toolbarRow = row;
    // The plainest symbols give their labels up first.
    m_labelsGivenUp = { add, stats, vocabulary };
    m_labelFit = RowLabelFit::install(bar, m_labelsGivenUp);

    // Ctrl+F goes to the search field, as in every desktop list.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, m_search, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    return bar;
}

QWidget *LibraryView::errorPage()
{
    if (m_errorPage)
        return m_errorPage;
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 40, 24, 24);
    column->addWidget(LibraryWidgetKit::emphasized(centredLabel(t("Bibliothèque indisponible"), page), 1.3));
    m_errorMessage = centredLabel({}, page);
    m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
    column->addWidget(m_errorMessage);
    auto *retry = new QPushButton(t("Réessayer"), page);
    retry->setObjectName(QStringLiteral("retry"));
    retry->setAccessibleName(t("Réessayer"));
    connect(retry, &QPushButton::clicked, this, [this] { m_library->reload(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_errorPage = page;
    m_pages->addWidget(page);
    return page;
}

QWidget *LibraryView::emptyPage()
{
    if (m_emptyPage)
        return m_emptyPage;
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(48, 40, 48, 24);
    m_emptyTitle = LibraryWidgetKit::emphasized(centredLabel({}, page), 1.3);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(m_emptyTitle);
    m_emptyText = centredLabel({}, page);
    column->addWidget(m_emptyText);
    m_emptyAdd = new QPushButton(t("Ajouter un livre"), page);
    m_emptyAdd->setAccessibleName(t("Ajouter un livre"));
    m_emptyAdd->setDefault(true);
    auto *menu = new QMenu(m_emptyAdd);
    addImportEntries(menu);
    ButtonMenu::attach(m_emptyAdd, menu);
    column->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_emptyPage = page;
    m_pages->addWidget(page);
    return page;
}

void LibraryView::addToolbarAction(QAction *action)
{
    CompactToolButton *button = toolButton(action->text(), action->icon(), m_toolbarRow->parentWidget());
    button->setDefaultAction(action);
    // Tab reaches it where it sits, after the toolbar's own buttons and
    // before the grid made earlier.
    QWidget::setTabOrder(m_toolbarRow->itemAt(m_toolbarRow->count() - 1)->widget(), button);
    m_toolbarRow->addWidget(button);
    // An added action's symbol (the settings' gear) is plainer than the row's own.
    m_labelsGivenUp.prepend(button);
    m_labelFit->setDropOrder(m_labelsGivenUp);
}

LibraryView::~LibraryView()
{
    // A reader closing writes its reading time and position, which this
    // screen follows: once the window is gone its children are destroyed
    // after this object has stopped being a LibraryView.
    if (QDialog *sheet = m_sheet.dialog()) {
        sheet->disconnect(this);
        delete sheet;
    }
}

void LibraryView::setCovers(std::shared_ptr<const CoverProvider> covers)
{
    m_covers = covers;
    m_model->setCovers(std::move(covers));
    m_grid->viewport()->update();
}

void LibraryView::setLocations(ReadingLocationStore *locations)
{
    m_model->setLocations(locations);
    m_grid->viewport()->update();
}

void LibraryView::setReaderPresenter(BookDetailView::ReaderPresenter presenter)
{
    m_presenter = std::move(presenter);
    if (BookDetailView *sheet = bookSheet())
        sheet->setReaderPresenter(m_presenter);
}

void LibraryView::refresh()
{
    const bool calibreSide = m_library->source() == UnifiedLibrary::Source::calibre;
    const bool hasStore = m_library->calibre() != nullptr;
    m_sourcePicker->setVisible(hasStore);
    if (QAbstractButton *button = m_sources->button(int(m_library->source())))
        button->setChecked(true);
    // The chosen segment reads in bold, so the choice shows in any style.
    for (QAbstractButton *button : m_sources->buttons()) {
        QFont font = button->font();
        font.setBold(button->isChecked());
        button->setFont(font);
    }
    m_sortBox->setVisible(calibreSide && hasStore);
    const int sortIndex = m_sort->findData(int(m_library->sort()));
    if (sortIndex >= 0)
        m_sort->setCurrentIndex(sortIndex);

    const qsizetype shown = m_model->rowCount();
    const bool loading = m_library->isLoading();
    if (const auto error = m_library->errorMessage()) {
        QWidget *page = errorPage();
        m_errorMessage->setText(*error);
        m_pages->setCurrentWidget(page);
    } else if (shown > 0 || loading || (!calibreSide && m_library->isImporting())) {
        // A file opened from the desktop into an empty library: its card
        // comes in a moment, never after a page saying there is no book.
        m_pages->setCurrentWidget(m_gridPage);
    } else {
        QWidget *page = emptyPage();
        if (calibreSide) {
            m_emptyTitle->setText(t("Aucun résultat"));
            const QString search = m_library->searchText().trimmed();
            m_emptyText->setText(search.isEmpty()
                    ? t("Le catalogue ne renvoie aucun livre.")
                    : L10n::string(QStringLiteral("Aucun livre ne correspond à « %1$@ »."), search));
            m_emptyAdd->hide();
        } else {
            m_emptyTitle->setText(t("Aucun livre sur l'appareil"));
            m_emptyText->setText(
                t("Ajoute un EPUB, un PDF ou le dossier d'un livre audio depuis Fichiers, iCloud "
                  "Drive, ou en le partageant depuis une autre application. Pas besoin de serveur."));
            m_emptyAdd->show();
        }
        m_pages->setCurrentWidget(page);
    }
    m_loadingMore->setVisible(m_library->isLoadingMore());
    m_overlay->setVisible(loading && shown == 0 && !m_library->errorMessage());
    m_overlay->setGeometry(m_pages->rect());
    m_overlay->raise();

    // On the device the total is the list shown (asking the library would
    // build it again), less the card of a file still being imported, which
    // is no book of the library yet.
    const qint64 total = calibreSide ? m_library->totalCount() : shown - (m_model->isImporting(0) ? 1 : 0);
    m_count->setVisible(total >= 1);
    if (calibreSide)
        // "livre" agrees with the total: "1 sur 1 livre".
        m_count->setText(L10n::stringCountWithArguments(QStringLiteral("%1$@ sur %2$@ livres"), total,
            { QString::number(shown), QString::number(total) }));
    else
        m_count->setText(L10n::stringCount(QStringLiteral("%lld livres sur l'appareil"), total));
}

void LibraryView::refreshStreak()
{
    const bool streak = m_stats && m_stats->streak() >= 1;
    // The streak's flame is bundled: no icon theme names one.
    m_statsButton->setIcon(streak
            ? AudiobookIcons::icon(QStringLiteral("flame"))
            : GlyphIcon::themed(QStringLiteral("office-chart-bar"), GlyphIcon::Glyph::chart));
    QPalette palette = m_statsButton->palette();
    palette.setColor(QPalette::ButtonText,
        streak ? QColor(0xF0, 0x8A, 0x00) : QWidget::palette().color(QPalette::ButtonText));
    m_statsButton->setPalette(palette);
}

void LibraryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(m_pages->rect());
}

void LibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadFirstPageIfEmpty();
}

void LibraryView::loadFirstPageIfEmpty()
{
    if (m_library->source() == UnifiedLibrary::Source::calibre && m_library->books().isEmpty())
        m_library->reload();
}

void LibraryView::select(const LibraryBook &book)
{
    // A book still being imported has no file to open yet: its sheet opens
    // as soon as its copy is whole and it is in the library.
    const std::optional<LibraryBook> importing = m_library->importingBook();
    if (importing && importing->id == book.id) {
        m_selectWhenImported = book.id;
        return;
    }
    m_selectWhenImported.reset();
    // A click may also activate the item (single-click styles): one sheet per book.
    if (m_sheet.value() && m_sheet.value()->id == book.id && m_sheet.dialog())
        return;
    m_sheet.set(book);
}

void LibraryView::selectWhenImported()
{
    if (!m_selectWhenImported)
        return;
    const std::optional<LibraryBook> importing = m_library->importingBook();
    if (importing && importing->id == *m_selectWhenImported)
        return;
    // Recorded, or failed (told by the importer's alert): asked for once only.
    const qint64 id = *std::exchange(m_selectWhenImported, std::nullopt);
    const std::optional<LocalBook> recorded = m_library->local()->book(id);
    if (!recorded)
        return;
    // After the import's last change has reached the grid, not inside it.
    QMetaObject::invokeMethod(
        this, [this, book = LibraryBook(*recorded)] { select(book); }, Qt::QueuedConnection);
}

BookDetailView *LibraryView::bookSheet() const
{
    return qobject_cast<BookDetailView *>(m_sheet.dialog());
}

void LibraryView::importPaths(const QStringList &paths)
{
    m_importer->importPaths(paths);
}

QAction *LibraryView::addImportEntries(QMenu *menu)
{
    return m_importer->addEntries(menu);
}

void LibraryView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_grid->indexAt(pos);
    if (!index.isValid() || m_model->isImporting(index.row()))
        return;
    const LibraryBook book = m_model->book(index.row());
    if (!book.isLocal() && !m_library->downloads()->contains(book.id))
        return;
    QMenu menu(this);
    QAction *remove = menu.addAction(
        QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)),
        t("Retirer de l'appareil"));
    connect(remove, &QAction::triggered, this, [this, book] { confirmRemoval(book); });
    menu.exec(m_grid->viewport()->mapToGlobal(pos));
}

void LibraryView::confirmRemoval(const LibraryBook &book)
{
    // Highlights live inside the book's own file: removing it loses them.
    auto *box = new QMessageBox(QMessageBox::Warning, t("Retirer de l'appareil"),
        L10n::string(QStringLiteral("Retirer « %1$@ » de l'appareil ?"), book.title), QMessageBox::NoButton,
        this);
    box->setObjectName(QStringLiteral("removalConfirmation"));
    box->setTextFormat(Qt::PlainText);
    // An audiobook holds no highlight; only its audio files go.
    CoreWidgets::setPlainInformativeText(box,
        book.isAudiobook()
            ? t("Ses fichiers audio sont supprimés de cet appareil.")
            : t("Le fichier est supprimé de cet appareil, avec les surlignages écrits dedans."));
    QPushButton *confirm = box->addButton(t("Retirer"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmRemoval"));
    QPushButton *cancel = box->addButton(t("Annuler"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, book, confirm](QAbstractButton *clicked) {
        if (clicked == confirm)
            m_library->remove(book);
    });
    box->open();
}
