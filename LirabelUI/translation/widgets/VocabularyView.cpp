/*
 * Shows the entries of a vocabulary store as a list in a window-modal sheet, and exports them as
 * tab-separated text. The store is the single source of truth: deleting an entry, by key or by its
 * row's button, only asks the store to remove it, and the store's change signal then rebuilds the
 * list from scratch. Row heights depend on the list's width, so they are fitted after each rebuild
 * and again when the viewport is resized. Both exports take the same text from the store and end
 * in one report line under the list.
 */
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/widgets/ActivatableRows.h"
#include "LirabelUI/core/widgets/FileDialogColumns.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/EmptyStateView.h"
#include "LirabelUI/translation/widgets/SheetHeader.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace Kit = TranslationWidgetKit;

namespace {
QString defaultSavePath(QWidget *parent, const QString &suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(parent, L10n::string(QStringLiteral("Vocabulaire Lirabel (TSV Anki)")),
        QDir(folder).filePath(suggestedName),
        L10n::string(QStringLiteral("Texte séparé par des tabulations (*.tsv)")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    FileDialogColumns::fit(&dialog);
    // Cancelling gives an empty string, which saveExport takes as the signal to do nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

const QString separator = QStringLiteral(" — ");

// What an entry shows under its term, in its order.
QStringList detailsOf(const VocabularyEntry &entry)
{
    // An entry without a translation or a book title skips that part, so the joined text never has
    // a dangling separator. With only a book title, the list holds that one string.
    QStringList details;
    if (entry.translation)
        details.append(*entry.translation);
    if (entry.bookTitle)
        details.append(*entry.bookTitle);
    return details;
}
} // namespace

// Builds the widgets first and fills them last, because rebuild uses the stack, the list and the
// export button. The real file dialog is the default chooser until setSavePathChooser replaces it.
VocabularyView::VocabularyView(VocabularyStore *vocabulary, QWidget *parent)
    : QDialog(parent)
    , m_vocabulary(vocabulary)
    , m_chooseSavePath(defaultSavePath)
{
    setWindowTitle(L10n::string(QStringLiteral("Vocabulaire")));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    resize(520, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new SheetHeader(windowTitle(), this);
    connect(header, &SheetHeader::closeRequested, this, &QDialog::reject);
    m_exportButton = SheetHeader::menuButton(QStringLiteral("exportButton"),
        Kit::icon("document-send-symbolic", QStyle::SP_DialogSaveButton), header);
    m_exportButton->setText(L10n::string(QStringLiteral("Exporter")));
    m_exportButton->setAccessibleName(m_exportButton->text());
    auto *menu = new QMenu(m_exportButton);
    menu->addAction(Kit::icon("edit-copy-symbolic", QStyle::SP_FileLinkIcon),
        L10n::string(QStringLiteral("Copier pour Anki")), this, &VocabularyView::copyExport);
    menu->addAction(Kit::icon("document-save-symbolic", QStyle::SP_DialogSaveButton),
        L10n::string(QStringLiteral("Enregistrer un fichier TSV…")), this, &VocabularyView::saveExport);
    m_exportButton->setMenu(menu);
    header->setTrailingWidget(m_exportButton);
    layout->addWidget(header);

    m_body = new QStackedWidget(this);
    // Must be added before the list: rebuild selects the pages by number, 0 for this empty state
    // and 1 for the list.
    m_body->addWidget(
        new EmptyStateView(Kit::icon("accessories-dictionary-symbolic", QStyle::SP_FileDialogContentsView),
            L10n::string(QStringLiteral("Carnet vide")),
            L10n::string(QStringLiteral("Sélectionne un passage en lisant, traduis-le, et garde-le ici.")),
            m_body));
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("entries"));
    // Each entry's delete button, drawn in its row, reached by a screen reader.
    ActivatableRows::install(m_list);
    m_list->setAccessibleName(L10n::string(QStringLiteral("Passages du carnet")));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_list);
    m_list->viewport()->installEventFilter(this); // rows wrap to the list's width
    // The keyboard's way to delete the selected entry.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    // Removing directly is possible here, unlike in a row's button, because the shortcut belongs
    // to the list and survives the rebuild. Row n matches entry n since rebuild adds the items in
    // the store's order. The check covers a list with no current row, where currentRow is -1.
    connect(deleteKey, &QShortcut::activated, this, [this] {
        const int row = m_list->currentRow();
        if (row >= 0 && row < m_vocabulary->entries().size())
            m_vocabulary->remove(m_vocabulary->entries().at(row));
    });
    layout->addWidget(m_body, 1);

    m_report = CoreWidgets::plainLabel(QString(), this, QStringLiteral("exportReport"));
    m_report->setContentsMargins(12, 6, 12, 8);
    m_report->setFont(Kit::font(font(), 0.9));
    m_report->hide();
    layout->addWidget(m_report);

    // Every later change to the store comes back through this signal, so code that removes an
    // entry doesn't touch the list itself.
    connect(vocabulary, &VocabularyStore::entriesChanged, this, &VocabularyView::rebuild);
    rebuild();
}

void VocabularyView::setSavePathChooser(SavePathChooser chooser)
{
    // The chooser must hold a callable function, as saveExport calls it without testing it.
    m_chooseSavePath = std::move(chooser);
}

QString VocabularyView::exportReport() const
{
    // isVisibleTo asks whether the line would show if the sheet did, so this works even before the
    // sheet is on screen. Until the first report the line is hidden and the result is empty.
    return m_report->isVisibleTo(this) ? m_report->text() : QString();
}

void VocabularyView::rebuild()
{
    // Clearing also deletes the row widgets with their buttons, so no pointer to a row may be kept
    // across a rebuild.
    m_list->clear();
    for (const VocabularyEntry &entry : m_vocabulary->entries()) {
        auto *item = new QListWidgetItem(m_list);
        // The row is a widget over an empty item: the item carries what a
        // screen reader says when the list's entries are walked.
        item->setData(
            Qt::AccessibleTextRole, (QStringList { entry.term } + detailsOf(entry)).join(separator));
        m_list->setItemWidget(item, rowFor(entry));
    }
    // Runs once all rows exist. If their total height brings in a scroll bar that narrows the
    // viewport, the resize event fits them again.
    fitRowHeights();
    const bool empty = m_vocabulary->entries().isEmpty();
    m_body->setCurrentIndex(empty ? 0 : 1);
    m_exportButton->setVisible(!empty);
}

void VocabularyView::fitRowHeights()
{
    const int width = m_list->viewport()->width();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const QWidget *row = m_list->itemWidget(item);
        // The item is empty and knows nothing of its widget's size, so the height has to be handed
        // to it. A row whose layout has wrapping text is measured at the given width; otherwise
        // its plain size hint serves.
        item->setSizeHint(
            QSize(width, row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height()));
    }
}

bool VocabularyView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitRowHeights();
    // The resize is only observed: it goes on to the base class, so the viewport still handles it.
    return QDialog::eventFilter(watched, event);
}

QWidget *VocabularyView::rowFor(const VocabularyEntry &entry)
{
    auto *row = new QWidget(m_list);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 8, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *term = CoreWidgets::plainLabel(QString(), row, QStringLiteral("term"));
    term->setText(entry.term);
    term->setFont(Kit::font(font(), 1.05, QFont::DemiBold));
    texts->addWidget(term);
    if (entry.translation) {
        QLabel *translation = CoreWidgets::plainLabel(QString(), row, QStringLiteral("translation"));
        translation->setText(*entry.translation);
        Kit::makeSecondary(translation);
        texts->addWidget(translation);
    }
    if (entry.bookTitle) {
        QLabel *book = CoreWidgets::plainLabel(QString(), row, QStringLiteral("bookTitle"));
        book->setText(*entry.bookTitle);
        book->setFont(Kit::font(font(), 0.85));
        Kit::makeSecondary(book);
        texts->addWidget(book);
    }
    // The stretch gives the texts all the width the delete button leaves.
    layout->addLayout(texts, 1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setIcon(Kit::icon("user-trash-symbolic", QStyle::SP_TrashIcon));
    remove->setAutoRaise(true);
    remove->setAccessibleName(L10n::string(QStringLiteral("Supprimer « %1$@ »"), entry.term));
    remove->setToolTip(L10n::string(QStringLiteral("Supprimer")));
    // Deferred: the row is rebuilt by the removal it starts.
    connect(remove, &QToolButton::clicked, this, [this, entry] {
        QMetaObject::invokeMethod(
            this, [this, entry] { m_vocabulary->remove(entry); }, Qt::QueuedConnection);
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    row->setAccessibleName(entry.term);
    row->setAccessibleDescription(detailsOf(entry).join(separator));
    return row;
}

void VocabularyView::copyExport()
{
    QApplication::clipboard()->setText(m_vocabulary->ankiTSV());
    report(
        L10n::string(QStringLiteral("Carnet copié : colle-le dans un fichier à importer dans Anki.")), false);
}

void VocabularyView::saveExport()
{
    const QString path = m_chooseSavePath(this, QStringLiteral("Vocabulaire Lirabel.tsv"));
    // A cancelled choice leaves the previous report as it was.
    if (path.isEmpty())
        return;
    QString error;
    // On failure the reason is put in error and shown in the warning colour.
    if (!JsonFile::writeAtomically(path, m_vocabulary->ankiTSV().toUtf8(), &error)) {
        report(L10n::string(QStringLiteral("Le fichier n'a pas pu être enregistré : %1$@"), error), true);
        return;
    }
    report(
        L10n::string(QStringLiteral("Carnet enregistré dans %1$@"), QDir::toNativeSeparators(path)), false);
}

void VocabularyView::report(const QString &message, bool failed)
{
    m_report->setText(message);
    // Starts from the sheet's own palette each time, so a success after a failure loses the
    // warning colour.
    QPalette palette = this->palette();
    if (failed)
        palette.setColor(QPalette::WindowText, Kit::warningColor());
    m_report->setPalette(palette);
    // The line then stays until the next report replaces it; rebuilding the list doesn't hide it.
    m_report->show();
}
