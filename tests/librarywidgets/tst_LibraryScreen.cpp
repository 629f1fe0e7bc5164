/*
 * Drives the library screen and its parts against real stores kept in a temporary TestEnvironment,
 * with no server. A typical test writes books to disk, then makes the stores, then the view, acts
 * through clicks, keys or actions, and checks the grid model, the dialogs and the files left
 * behind. Dialogs open without blocking, so they are looked up among the application's top-level
 * windows by object name, and results that need the event loop are awaited with the QTRY macros.
 * The cover tests and the OptionalItemSheet test build their objects directly, without a
 * LibraryView.
 */
#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/CoverImage.h"
#include "LirabelUI/library/widgets/ImportFilter.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/library/widgets/OptionalItemSheet.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

// Encodes a small image of one colour. As the image is uniform and PNG is lossless, a single
// sampled pixel is enough to tell which book a cover belongs to, whatever the scaling.
QByteArray pngOf(QColor colour)
{
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A fixed instant plus an offset, so tests can order books in time without depending on the clock:
// at(20) is ten seconds after at(10).
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

// Waits up to ten seconds for a visible top-level widget of type T with this object name, and
// returns null if none shows up. The wait runs the event loop, which lets dialogs opened by a
// queued call appear. Child widgets are not searched, so the name must be that of a window.
template <typename T> T *waitForWidget(const QString &name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *match = qobject_cast<T *>(widget);
                    match && match->objectName() == name && match->isVisible())
                    found = match;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// Finds a button by its exact text, at any depth under root. Returns null when there is none,
// which callers that use the result directly have to expect.
QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The library screen over real on-device stores: states, count, search,
// import alert, removal with confirmation, the book sheet and its seam,
// and covers that always belong to their book.
class LibraryScreenTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    // Built on raw pointers to the two stores above, so it has to be destroyed before them. The
    // declaration order ensures this even without cleanup().
    std::unique_ptr<UnifiedLibrary> library;
    std::unique_ptr<ReadingLocationStore> locations;

    // Shared by writeLocal and makeStores, which must agree on the directory for the store to find
    // the books.
    QString localRoot() const { return env->path("LocalLibrary"); }

    // Puts books on the device without going through an import: one file per book under Files,
    // plus the catalogue that lists them. Tests call it before makeStores, so that everything is
    // on disk when the store is built.
    void writeLocal(const QList<LocalBook> &books)
    {
        QJsonArray array;
        for (const LocalBook &book : books) {
            array.append(book.toJson());
            // Every book gets the same stub whatever its format, so these files are good for
            // existence and path checks but hold no readable pages.
            writeTestFile(QDir(localRoot()).filePath("Files/" + book.fileName), "%PDF-1.4\n");
        }
        writeTestFile(QDir(localRoot()).filePath("catalog.json"), QJsonDocument(array).toJson());
    }
    // Builds the stores on the current environment. The library comes after the two stores whose
    // pointers it takes.
    void makeStores()
    {
        local = std::make_unique<LocalLibraryStore>(localRoot(), nullptr, env->path("Positions"));
        downloads = std::make_unique<DownloadedBookStore>(
            BookFileStore(env->path("Books")), env->path("Downloaded"));
        library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get());
        // Uses the same Positions directory as the local store, with no server capabilities and no
        // server, so reading positions stay on disk.
        locations = std::make_unique<ReadingLocationStore>(
            ServerCapabilities {}, std::nullopt, env->path("Positions"));
    }
    // Needs makeStores first. The preparation factory reads the members of this class when a book
    // is opened, so a view must not outlive them; each test holds its view in a local variable,
    // which is gone before cleanup() runs.
    std::unique_ptr<LibraryView> makeView()
    {
        auto view = std::make_unique<LibraryView>(
            library.get(), locations.get(), nullptr, [this](const LibraryBook &book) {
                return new BookPreparation(book, std::nullopt, std::nullopt,
                    BookFileStore(env->path("Books")), {}, library->fileURL(book), downloads.get());
            });
        view->resize(1000, 700);
        return view;
    }
    // Lists titles row by row from the model, which covers the current filter and order, not only
    // the cards in view.
    QStringList gridTitles(LibraryView &view)
    {
        QStringList titles;
        for (int row = 0; row < view.gridModel()->rowCount(); ++row)
            titles.append(view.gridModel()->book(row).title);
        return titles;
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so every row
    // starts with an empty environment.
    void init() { env = std::make_unique<TestEnvironment>(); }
    // Runs after a failed test as well, when the function has returned early.
    void cleanup()
    {
        // A dialog left open by a failed test would otherwise be found by waitForWidget in the
        // next one.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                widget->close();
        }
        // The reverse of the order in makeStores: the library goes before the stores it points to,
        // and the environment with their directories goes last.
        locations.reset();
        library.reset();
        downloads.reset();
        local.reset();
        env.reset();
    }

    void emptyDeviceOffersToAddABook()
    {
        makeStores();
        auto view = makeView();
        view->show();
        auto *title = view->findChild<QLabel *>("emptyTitle");
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Aucun livre sur l'appareil"));
        QVERIFY(buttonNamed(view.get(), "Ajouter un livre")->isVisible());
        QAction settings("Réglages");
        int opened = 0;
        connect(&settings, &QAction::triggered, this, [&] { ++opened; });
        view->addToolbarAction(&settings);
        QToolButton *button = nullptr;
        // The view makes its own button for the action, so the test can only recognise it by its
        // text.
        for (QToolButton *candidate : view->findChildren<QToolButton *>()) {
            if (candidate->text() == "Réglages")
                button = candidate;
        }
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->accessibleName(), QStringLiteral("Réglages"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The other platform's places are not named on this desktop.
        for (QLabel *label : view->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains("iCloud"), qPrintable(label->text()));
        // The count line exists from the start but stays hidden while there is nothing to count.
        QVERIFY(!view->findChild<QLabel *>("countLine")->isVisible());
    }

    void searchFiltersAndCounts()
    {
        // The three times set the order expected below: Nana at 30 comes first, Le Horla at 10
        // last.
        writeLocal({ LocalBook(-1, "Le Horla", { "Guy de Maupassant" }, "PDF", "1.pdf", 1, "h1", at(10)),
            LocalBook(-2, "Bel-Ami", { "Guy de Maupassant" }, "PDF", "2.pdf", 1, "h2", at(20)),
            LocalBook(-3, "Nana", { "Émile Zola" }, "PDF", "3.pdf", 1, "h3", at(30)) });
        makeStores();
        auto view = makeView();
        view->show();
        QCOMPARE(gridTitles(*view), (QStringList { "Nana", "Bel-Ami", "Le Horla" }));
        auto *count = view->findChild<QLabel *>("countLine");
        QCOMPARE(count->text(), QStringLiteral("3 livres sur l'appareil"));
        auto *search = view->findChild<QLineEdit *>();
        QVERIFY(!search->isClearButtonEnabled()); // made with the first text
        QTest::keyClicks(search, "zola");
        QVERIFY(search->isClearButtonEnabled());
        // Typing zola in lower case finds Émile Zola, so the search covers authors and ignores
        // case. Nothing is awaited here: the filter has to apply as the text changes.
        QCOMPARE(gridTitles(*view), QStringList { "Nana" });
        // The count follows the filter, not the whole library, and takes the singular for one
        // book.
        QCOMPARE(count->text(), QStringLiteral("1 livre sur l'appareil"));
    }

    void progressionIsReadForVisibleCardsOnly()
    {
        writeLocal({ LocalBook(-1, "Le Horla", {}, "PDF", "1.pdf", 1, "h1", at(10)) });
        makeStores();
        // Saved before the view exists, so the value is there to be read and the null below can
        // only mean that nobody asked for it.
        QVERIFY(locations->save(ReadingLocation { "3", 0.5, QDateTime::currentDateTimeUtc() }, -1, "PDF"));
        auto view = makeView();
        QVERIFY(!view->gridModel()->progression(0)); // nothing read before the grid is on screen
        view->show();
        QTRY_COMPARE(view->gridModel()->progression(0), std::optional<double>(0.5));
    }

    void importFailureShowsTheAlertUntilOK()
    {
        makeStores();
        auto view = makeView();
        view->show();
        // Two files, one refused: the alert carries that one message.
        writeTestFile(env->path("in/a.mobi"), "a");
        writeTestFile(env->path("in/ok.txt"), "bon texte");
        view->importPaths({ env->path("in/a.mobi"), env->path("in/ok.txt") });
        auto *alert = waitForWidget<QMessageBox>("importAlert");
        QVERIFY(alert);
        // The failure is held by the library and the alert only shows it; pressing the button
        // clears it there, as the last line checks.
        QVERIFY(library->importFailure());
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(alert->informativeText(), *library->importFailure());
        // File names and messages come from outside: never read as markup.
        auto *informative = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        // QMessageBox draws the informative text in an inner label of its own, so its format is
        // checked as well as that of the box.
        QVERIFY(informative);
        QCOMPARE(informative->textFormat(), Qt::PlainText);
        QVERIFY(!alert->informativeText().contains('\n'));
        QVERIFY(alert->informativeText().contains("mobi"));
        // The refused file does not stop the other: ok.txt still ends up in the grid.
        QTRY_COMPARE(view->gridModel()->rowCount(), 1);
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!library->importFailure());
    }

    void importerOffersFilesAndFolders()
    {
        makeStores();
        auto view = makeView();
        view->show();
        auto *folder = view->findChild<QAction *>("importFolder");
        QVERIFY(folder);
        folder->trigger();
        // A QPointer, because the picker is deleted once it closes and the pointer then turns
        // null.
        QPointer<QFileDialog> folderPicker = waitForWidget<QFileDialog>("importPicker");
        QVERIFY(folderPicker);
        QCOMPARE(folderPicker->fileMode(), QFileDialog::Directory);
        folderPicker->reject(); // cancelling changes nothing
        // Both pickers share one object name. Waiting for the first to be deleted makes sure the
        // next lookup finds the second.
        QTRY_VERIFY(!folderPicker);
        QCOMPARE(view->gridModel()->rowCount(), 0);

        writeTestFile(env->path("in/notes.txt"), "Des notes.");
        view->findChild<QAction *>("importFiles")->trigger();
        auto *picker = waitForWidget<QFileDialog>("importPicker");
        QVERIFY(picker);
        QCOMPARE(picker->fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(picker->nameFilters().first().contains("*.pdf"));
        picker->setDirectory(env->path("in"));
        picker->selectFile(env->path("in/notes.txt"));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // instead of directly.
        QMetaObject::invokeMethod(picker, "accept");
        QTRY_COMPARE(view->gridModel()->rowCount(), 1);
        QCOMPARE(view->gridModel()->book(0).formats, QStringList { "TXT" });
    }

    void removalAsksFirst_data()
    {
        // Each row answers either by a button or by a key. A key of 0 means that the button with
        // this text is clicked.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("removed");
        QTest::newRow("cancelled") << QStringLiteral("Annuler") << 0 << false;
        QTest::newRow("confirmed") << QStringLiteral("Retirer") << 0 << true;
        // Keys never delete: Return answers the safe default, Escape cancels.
        QTest::newRow("Return") << QString() << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << QString() << int(Qt::Key_Escape) << false;
    }
    void removalAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, removed);
        writeLocal({ LocalBook(-1, "Le Horla", {}, "PDF", "1.pdf", 1, "h1", at(10)) });
        makeStores();
        auto view = makeView();
        view->show();
        // Returns while the question is still open; the answer arrives later through the event
        // loop.
        view->confirmRemoval(view->gridModel()->book(0));
        QPointer<QMessageBox> box = waitForWidget<QMessageBox>("removalConfirmation");
        QVERIFY(box);
        QVERIFY(box->informativeText().contains("surlignages"));
        QCOMPARE(local->books().size(), 1); // nothing is deleted while the question is open
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            QTest::mouseClick(buttonNamed(box, button), Qt::LeftButton);
        // Whether the box is deleted or merely hidden on closing, both count as closed.
        QTRY_VERIFY(!box || !box->isVisible());
        QTRY_COMPARE(local->books().size(), removed ? 0 : 1);
        // Checked without waiting: by the time the book has left the list, its file must be gone
        // too. After a refusal the file must still be there.
        QCOMPARE(QFile::exists(QDir(localRoot()).filePath("Files/1.pdf")), !removed);
    }

    // The question names what goes: a book's highlights live in its file,
    // an audiobook has only its audio.
    void removalNamesWhatGoes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("notNamed");
        QTest::newRow("pdf") << "PDF" << "surlignages" << "audio";
        QTest::newRow("audiobook") << "AUDIOBOOK" << "fichiers audio" << "surlignages";
    }
    void removalNamesWhatGoes()
    {
        QFETCH(QString, format);
        QFETCH(QString, named);
        QFETCH(QString, notNamed);
        writeLocal({ LocalBook(-1, "Le Horla", {}, format, "1", 1, "h1", at(10)) });
        makeStores();
        auto view = makeView();
        view->show();
        view->confirmRemoval(view->gridModel()->book(0));
        auto *box = waitForWidget<QMessageBox>("removalConfirmation");
        QVERIFY(box);
        QVERIFY2(box->informativeText().contains(named), qPrintable(box->informativeText()));
        QVERIFY2(!box->informativeText().contains(notNamed), qPrintable(box->informativeText()));
        // Answers no, so that no box stays open for the next row.
        box->reject();
    }

    // The picker offers every importable kind under a French name, after
    // the filter holding them all.
    void importFiltersNameEachKindInFrench()
    {
        const QStringList filters = ImportFilter::forLibraryImport();
        QVERIFY(filters.size() > 3);
        QVERIFY2(filters.first().startsWith("Livres et livres audio ("), qPrintable(filters.first()));
        for (const char *kind : { "Livres EPUB (*.epub)", "Documents PDF (*.pdf)", "Bandes dessinées CBZ (*.cbz)" })
            QVERIFY2(filters.contains(QString::fromUtf8(kind)), qPrintable(filters.join(" | ")));
        // Looked up by prefix, since only some of its patterns are checked. The opening filter
        // starts with "Livres et livres audio (" and so cannot match.
        const auto audio = std::find_if(filters.begin(), filters.end(),
            [](const QString &filter) { return filter.startsWith("Livres audio ("); });
        QVERIFY2(audio != filters.end(), qPrintable(filters.join(" | ")));
        QVERIFY(audio->contains("*.mp3") && audio->contains("*.m4b"));
        // Each kind's patterns are also in the first filter.
        static const QRegularExpression patterns(QStringLiteral("\\((.*)\\)$"));
        // Takes what stands between the parentheses and splits it at the spaces: "Livres audio
        // (*.mp3 *.m4b)" would give *.mp3 and *.m4b.
        const QStringList all = patterns.match(filters.first()).captured(1).split(' ');
        for (const QString &filter : filters.mid(1)) {
            for (const QString &pattern : patterns.match(filter).captured(1).split(' '))
                QVERIFY2(all.contains(pattern), qPrintable(pattern));
        }
        // Only "*.<extension>" of what the importer takes, each of them once:
        // none of the type database's other globs ("*,v", "*.asc").
        static const QRegularExpression clean(QStringLiteral("^\\*\\.[a-z0-9]+$"));
        QSet<QString> offered;
        for (const QString &pattern : all) {
            QVERIFY2(clean.match(pattern).hasMatch(), qPrintable(filters.first()));
            // Drops the leading "*.", so *.pdf is stored as pdf and can be compared with the
            // importer's extensions.
            offered.insert(pattern.mid(2));
        }
        // Adding two QSets gives their union, so an extension missing from the filter fails here
        // just as an extra one does.
        QCOMPARE(offered, LocalLibraryStore::supportedExtensions() + Audiobook::audioExtensions());
        // The set swallows duplicates and the list does not, so equal sizes prove that no pattern
        // is repeated.
        QCOMPARE(offered.size(), all.size());
    }

    void sheetOpensTheReadyFileThroughThePresenter()
    {
        writeLocal({ LocalBook(-12, "Le Horla", { "Guy de Maupassant" }, "PDF", "12.pdf", 1, "h1", at(10)) });
        makeStores();
        auto view = makeView();
        QList<ReadableFile> presented;
        // Stands in for the real reader: it records the file and returns a dialog that has not
        // been shown. Showing it is left to the caller, and waitForWidget below relies on that.
        view->setReaderPresenter([&](const ReadableFile &file, const LibraryBook &, QWidget *parent) {
            presented.append(file);
            auto *dialog = new QDialog(parent);
            dialog->setObjectName("reader");
            return dialog;
        });
        int closed = 0;
        view->setOnBookClosed([&] { ++closed; });
        view->show();
        // visualRect is in viewport coordinates, so the click has to go to the viewport and not to
        // the grid itself.
        QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {},
            view->grid()->visualRect(view->gridModel()->index(0)).center());
        BookDetailView *sheet = view->bookSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Activating the same card again (Enter, or a single-click style) keeps this sheet.
        emit view->grid()->activated(view->gridModel()->index(0));
        QCOMPARE(view->bookSheet(), sheet);
        auto *open = sheet->findChild<QPushButton *>("open");
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Lire (PDF)"));
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(presented.size(), 1);
        QCOMPARE(presented.first().bookID, -12);
        QCOMPARE(presented.first().format, QStringLiteral("PDF"));
        QVERIFY(presented.first().path().endsWith("12.pdf"));
        // Stays true while the reader is open and turns false once it closes, as checked below.
        QVERIFY(sheet->reading());
        auto *reader = waitForWidget<QDialog>("reader");
        QVERIFY(reader);
        // As wide as asked; as high as the screen leaves room for with a title bar.
        QCOMPARE(reader->minimumWidth(), 700);
        // The 30 pixels stand for the title bar: with 600 available, the minimum height may be at
        // most 570.
        QVERIFY(reader->minimumHeight() + 30 <= reader->screen()->availableSize().height());
        // Nothing has been saved for this book yet, so the 0.8 at the end can only come from the
        // save below.
        QVERIFY(!view->gridModel()->progression(0));
        QVERIFY(locations->save(ReadingLocation { "4", 0.8, QDateTime::currentDateTimeUtc() }, -12, "PDF"));
        reader->reject();
        QTRY_VERIFY(!sheet->reading());
        // Closing the reader goes back to the sheet. Only closing the sheet counts as closing the
        // book.
        QCOMPARE(closed, 0);
        // A device book's identifier is the library's bookkeeping, not shown.
        for (QLabel *label : sheet->findChildren<QLabel *>())
            QVERIFY(label->text() != "-12" && label->text() != "Identifiant local");
        sheet->reject();
        QTRY_COMPARE(closed, 1);
        QVERIFY(!view->bookSheet());
        // Back in the grid, the card shows how far the reading went.
        QTRY_COMPARE(view->gridModel()->progression(0), std::optional<double>(0.8));
    }

    void sheetWithoutFilesSaysWhy()
    {
        makeStores();
        LibraryBook book;
        book.id = 5;
        // Markup in the title must appear as typed, while the description below has its entities
        // decoded.
        book.title = "<b>Sans fichier</b>";
        book.comments = "a &lt; b et c &gt; d";
        auto *preparation = new BookPreparation(book, std::nullopt, std::nullopt,
            BookFileStore(env->path("Books")), {}, std::nullopt, downloads.get());
        BookDetailView sheet(preparation, nullptr, {});
        // The sheet lives on the stack and, as parent, deletes the preparation when the test ends.
        preparation->setParent(&sheet);
        auto *prepare = sheet.findChild<QPushButton *>("prepare");
        QVERIFY(prepare);
        QVERIFY(!prepare->isEnabled());
        QCOMPARE(prepare->text(), QStringLiteral("Aucun fichier"));
        QCOMPARE(sheet.findChild<QLabel *>("unavailableReason")->text(),
            QStringLiteral("Ce livre n'a aucun fichier dans la bibliothèque."));
        QCOMPARE(sheet.findChild<QLabel *>("descriptionText")->text(), QStringLiteral("a < b et c > d"));
        // With plain text on every label, Qt does not guess from the content and render the title
        // in bold.
        for (QLabel *label : sheet.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(sheet.findChild<QLabel *>("title")->text(), book.title);
    }

    // A cover view follows its book: a second book loads its own cover and
    // the first one's answer, however late, never lands on it.
    void coverFollowsItsBook()
    {
        const QString covers = env->path("Covers");
        writeTestFile(LocalLibraryFiles::coverPath(covers, -1), pngOf(Qt::red));
        writeTestFile(LocalLibraryFiles::coverPath(covers, -2), pngOf(Qt::blue));
        const auto provider = std::make_shared<CoverProvider>(std::nullopt, std::nullopt, covers, 300, env->path("Cache"));
        LibraryBook first;
        first.id = -1;
        first.origin = LibraryBook::Origin::local;
        first.title = "Rouge";
        // A copy keeps the local origin, so only the id, which picks the cover file, and the title
        // differ.
        LibraryBook second = first;
        second.id = -2;
        second.title = "Bleu";
        CoverImage view(first, provider);
        view.resize(60, 90);
        // No event loop runs between the construction of the view and setBook, so an answer for
        // the first book that comes through the loop is still pending when the book changes.
        QSignalSpy loaded(&view, &CoverImage::coverLoaded);
        view.setBook(second);
        QVERIFY(loaded.wait(10000));
        QVERIFY(view.hasImage());
        // The middle of the 60 × 90 view. Red here would mean that the first book's cover had
        // landed on the second.
        QCOMPARE(view.grab().toImage().pixelColor(30, 45), QColor(Qt::blue));
        // A third book without a cover shows its placeholder, not the blue cover.
        LibraryBook third = first;
        third.id = -3;
        view.setBook(third);
        // Checked before any waiting: the old cover must go at once, not when the new answer
        // comes.
        QVERIFY(!view.hasImage());
        // The signal also comes when no cover is found, which lets the test wait for the end of
        // the search and not for an image.
        QVERIFY(loaded.wait(10000));
        QVERIFY(!view.hasImage());
    }

    void gridCoversAreKeyedByBook()
    {
        writeLocal({ LocalBook(-1, "Rouge", {}, "PDF", "1.pdf", 1, "h1", at(10)),
            LocalBook(-2, "Bleu", {}, "PDF", "2.pdf", 1, "h2", at(20)) });
        makeStores();
        // Cover paths are derived from the book's id, so each colour is tied to one book whatever
        // its row.
        writeTestFile(LocalLibraryFiles::coverPath(local->coversDirectory(), -1), pngOf(Qt::red));
        writeTestFile(LocalLibraryFiles::coverPath(local->coversDirectory(), -2), pngOf(Qt::blue));
        const auto provider = std::make_shared<CoverProvider>(
            std::nullopt, std::nullopt, local->coversDirectory(), 300, env->path("Cache"));
        LibraryGridModel model(library.get(), locations.get());
        model.setCovers(provider);
        QSignalSpy arrived(&model, &LibraryGridModel::coverArrived);
        model.prepare(0, 1);
        model.prepare(0, 1); // asking again starts nothing new
        // Both ends of the range count, so rows 0 and 1 make two requests, and the repeated call
        // leaves the number at 2 instead of 4.
        QCOMPARE(model.coverRequests(), 2);
        QTRY_COMPARE(arrived.count(), 2);
        for (int row = 0; row < 2; ++row) {
            const QImage image = model.index(row).data(LibraryGridModel::CoverRole).value<QImage>();
            // The expected colour is picked by title and not by row, so the check holds whatever
            // order the grid uses.
            QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2),
                QColor(model.book(row).title == "Rouge" ? Qt::red : Qt::blue));
            // Cut to the card's frame with its corners already rounded, so
            // the card paints it without a clip.
            QCOMPARE(image.size(), LibraryGridModel::coverSize());
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
            // The middle of the top edge is opaque, which shows that only the corners are cut away
            // and not a whole border.
            QCOMPARE(image.pixelColor(image.width() / 2, 0).alpha(), 255);
        }
    }

    void optionalItemSheet()
    {
        QWidget parent;
        QStringList built;
        // The builder runs once for each value presented. It records the value and returns a
        // dialog it does not show; the sheet shows it.
        OptionalItemSheet<QString> sheet(&parent, [&](const QString &value, QWidget *owner) {
            built.append(value);
            return new QDialog(owner);
        });
        int dismissed = 0;
        sheet.setOnDismiss([&] { ++dismissed; });
        QVERIFY(!sheet.dialog());
        sheet.set(QStringLiteral("a"));
        // set() has already built and shown the dialog when it returns, so no wait is needed.
        QPointer<QDialog> first = sheet.dialog();
        QVERIFY(first && first->isVisible());
        sheet.set(QStringLiteral("b")); // replaced in place: no dismissal
        QCOMPARE(built, (QStringList { "a", "b" }));
        QCOMPARE(dismissed, 0);
        sheet.dialog()->reject();
        // Closing the dialog empties the value before the next set(), which is what allows the
        // same value to be presented again.
        QCOMPARE(sheet.value(), std::nullopt);
        QCOMPARE(dismissed, 1);
        sheet.set(QStringLiteral("b")); // the same value presents again
        QVERIFY(sheet.dialog());
        sheet.set(std::nullopt); // cleared by its owner
        QVERIFY(!sheet.dialog());
        // Still 1: the callback reports a dialog closed by the user, not a value replaced or
        // cleared in code.
        QCOMPARE(dismissed, 1);
    }
};

LIRABEL_TEST(LibraryScreenTests);

#include "tst_LibraryScreen.moc"
