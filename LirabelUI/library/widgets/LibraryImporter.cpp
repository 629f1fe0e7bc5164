/*
 * Brings files into the library from the user's picks and reports the imports that fail. The menu
 * entries open a picker, whose selection is noted in m_picks and passed to importPaths. When the
 * library reports the end of an import, that note tells a picked import from one that came in
 * through importPaths alone, and only the former is announced. Failures come through the library's
 * own signal to showFailure, which keeps at most one alert open.
 */
#include "LirabelUI/library/widgets/LibraryImporter.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/FileDialogColumns.h"
#include "LirabelUI/core/widgets/PlainMessageBox.h"
#include "LirabelUI/core/widgets/TopWindow.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/ImportFilter.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

LibraryImporter::LibraryImporter(UnifiedLibrary *library, QWidget *screen)
    : QObject(screen)
    , m_library(library)
    , m_screen(screen)
{
    connect(library, &UnifiedLibrary::importFailureChanged, this, &LibraryImporter::showFailure);
    connect(library, &UnifiedLibrary::importFinished, this,
        [this](const QStringList &locations, const QList<LibraryBook> &books) {
            // removeOne comes first in the test, so a pick that brought no book is forgotten too.
            // The list must equal the one noted by openPicker, with the same paths in the same
            // order.
            if (m_picks.removeOne(locations) && !books.isEmpty())
                emit pickedBooksImported(books);
        });
}

void LibraryImporter::importPaths(const QStringList &paths)
{
    if (!paths.isEmpty())
        m_library->importFiles(paths);
}

QAction *LibraryImporter::addEntries(QMenu *menu)
{
    // One dialog cannot pick files and folders at once: two entries.
    QAction *files = menu->addAction(L10n::string(QStringLiteral("Des fichiers…")));
    files->setObjectName(QStringLiteral("importFiles"));
    connect(files, &QAction::triggered, this, [this] {
        openPicker(L10n::string(QStringLiteral("Ajouter des livres")), QFileDialog::ExistingFiles);
    });
    QAction *folder = menu->addAction(L10n::string(QStringLiteral("Le dossier d'un livre audio…")));
    folder->setObjectName(QStringLiteral("importFolder"));
    connect(folder, &QAction::triggered, this, [this] {
        openPicker(
            L10n::string(QStringLiteral("Ajouter le dossier d'un livre audio")), QFileDialog::Directory);
    });
    // Only the files entry is returned; the folder entry can be found by its object name.
    return files;
}

void LibraryImporter::openPicker(const QString &title, int mode)
{
    auto *dialog = new QFileDialog(m_screen, title);
    dialog->setObjectName(QStringLiteral("importPicker"));
    dialog->setFileMode(static_cast<QFileDialog::FileMode>(mode));
    // Name filters describe files, so they are left out when only folders are shown.
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    else
        dialog->setNameFilters(ImportFilter::forLibraryImport());
    FileDialogColumns::fit(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A cancelled or failed pick imports nothing and says nothing.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        // Noted before the import starts, so that the pick is already known if the end is
        // signalled from within the call.
        if (!paths.isEmpty())
            m_picks.append(paths);
        importPaths(paths);
    });
    // open returns at once, so the results come through the connection above, and the dialog
    // deletes itself on closing.
    dialog->open();
}

void LibraryImporter::showFailure()
{
    const auto failure = m_library->importFailure();
    // Closing the old alert emits finished. Were the handler still connected, it would clear the
    // very failure about to be shown.
    if (m_alert) {
        // Made again below: its buttons and its place follow the failure.
        m_alert->disconnect(this);
        m_alert->close();
        m_alert = nullptr;
    }
    // The signal also comes when the failure is cleared; closing the old alert is then all there
    // is to do.
    if (!failure)
        return;
    m_alert = new QMessageBox(QMessageBox::Warning, L10n::string(QStringLiteral("Import")), QString(),
        QMessageBox::NoButton, TopWindow::over(m_screen));
    m_alert->setObjectName(QStringLiteral("importAlert"));
    // Keeps Qt from reading markup into the text, which its automatic format would do for anything
    // resembling rich text.
    m_alert->setTextFormat(Qt::PlainText);
    QPushButton *openBook = nullptr;
    const std::optional<LibraryBook> held = m_library->alreadyImportedBook();
    if (held) {
        openBook
            = m_alert->addButton(L10n::string(QStringLiteral("Ouvrir le livre")), QMessageBox::AcceptRole);
        openBook->setObjectName(QStringLiteral("openHeldBook"));
        // Its name starts with what it reads, so a voice naming it finds it.
        openBook->setAccessibleName(L10n::string(QStringLiteral("Ouvrir le livre « %1$@ »"), held->title));
    }
    // Beside the button that opens the book, OK means declining; alone, it is the accepting
    // button.
    QPushButton *ok = m_alert->addButton(
        L10n::string(QStringLiteral("OK")), held ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    // Enter opens the held book when there is one, while Escape counts as OK and so leads nowhere.
    m_alert->setDefaultButton(openBook ? openBook : ok);
    m_alert->setEscapeButton(ok);
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // The handler compares against this alert, since m_alert may point to a newer one by the time
    // it runs.
    QMessageBox *alert = m_alert;
    // Any way the alert goes away clears the failure; its button leads to the book.
    connect(m_alert, &QMessageBox::finished, this, [this, alert, openBook, held] {
        const bool open = openBook && alert->clickedButton() == openBook;
        // Reset before clearImportFailure, so a showFailure called in response finds no alert to
        // close.
        if (m_alert == alert)
            m_alert = nullptr;
        m_library->clearImportFailure();
        if (open)
            emit bookRequested(*held);
    });
    m_alert->setText(L10n::string(QStringLiteral("Import")));
    CoreWidgets::setPlainInformativeText(m_alert, *failure);
    m_alert->show();
}
