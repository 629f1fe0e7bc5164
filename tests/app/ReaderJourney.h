#pragma once

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/pdf/TestPdfs.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// What the journeys through the library, the reader and the player share.
namespace AppTestSupport {

enum class Opening { mouse, keyboard };

// The first row of the library grid whose book comes in format; -1 when none does.
inline int rowWithFormat(LibraryView &library, const QString &format)
{
    for (int row = 0; row < library.gridModel()->rowCount(); ++row) {
        if (library.gridModel()->book(row).formats.contains(format))
            return row;
    }
    return -1;
}

// Clicks the card of row in the library grid, as the user does; the sheet it
// opens once shown, none when there is no such row or no sheet shows.
inline BookDetailView *clickCard(LibraryView &library, int row)
{
    if (row < 0 || row >= library.gridModel()->rowCount())
        return nullptr;
    const QModelIndex card = library.gridModel()->index(row);
    library.grid()->scrollTo(card);
    QTest::mouseClick(
        library.grid()->viewport(), Qt::LeftButton, {}, library.grid()->visualRect(card).center());
    BookDetailView *sheet = nullptr;
    (void)QTest::qWaitFor([&] { return (sheet = library.bookSheet()) && sheet->isVisible(); }, 10000);
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// Presses "Écouter" on an audiobook's sheet; the player it opens once on its
// player page with its narrator, none when that does not come.
inline AudiobookView *listenFrom(BookDetailView *sheet, int timeout = 30000)
{
    QPushButton *listen = nullptr;
    if (!sheet
        || !QTest::qWaitFor(
            [&] {
                listen = sheet->findChild<QPushButton *>(QStringLiteral("open"));
                return listen && listen->isVisible() && listen->text() == QStringLiteral("Écouter");
            },
            timeout))
        return nullptr;
    QTest::mouseClick(listen, Qt::LeftButton);
    AudiobookView *player = nullptr;
    const bool playing = QTest::qWaitFor(
        [&] {
            return (player = visibleDialog<AudiobookView>()) && player->page() == 2
                && player->playback()->player()->narrator();
        },
        timeout);
    return playing ? player : nullptr;
}

// Closes the open book sheet with its "Fermer" button.
inline void closeSheet(LibraryView &library)
{
    BookDetailView *sheet = library.bookSheet();
    QVERIFY(sheet);
    QAbstractButton *close = control(sheet, QStringLiteral("Fermer"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!library.bookSheet());
}

// The reader once shown over a PDF with its text; none when that does not come.
inline ReaderView *readerWithText()
{
    ReaderView *reader = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            reader = visibleDialog<ReaderView>();
            return reader && reader->pdfReader() && reader->hasTextSource();
        },
        30000);
    return reader && reader->hasTextSource() ? reader : nullptr;
}

// Presses "Lire (PDF)" on the sheet; the reader once it has its text, none
// when there is no such button or the text does not come.
inline ReaderView *readFrom(BookDetailView *sheet)
{
    QAbstractButton *read = sheet ? control(sheet, QStringLiteral("Lire (PDF)")) : nullptr;
    if (!read)
        return nullptr;
    QTest::mouseClick(read, Qt::LeftButton);
    return readerWithText();
}

// Opens the library's only book, a PDF, in the reader through its sheet's
// read button; the reader once its text is there, none when that fails.
// From the keyboard: Return on the grid's book, Space on the read button.
inline ReaderView *openOnlyBook(MainWindow &window, Opening opening = Opening::mouse)
{
    LibraryView *library = window.libraryView();
    // A card still being imported is no book of the library yet.
    if (!QTest::qWaitFor(
            [&] { return library->gridModel()->rowCount() == 1 && !library->gridModel()->isImporting(0); },
            30000))
        return nullptr;
    if (opening == Opening::keyboard) {
        library->grid()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(library->grid(), Qt::Key_Home);
        QTest::keyClick(library->grid(), Qt::Key_Return);
    } else {
        library->select(library->gridModel()->book(0));
    }
    BookDetailView *sheet = library->bookSheet();
    if (!sheet
        || !QTest::qWaitFor(
            [&] { return sheet->preparation()->phase().kind == BookPreparation::Phase::Kind::ready; }, 30000))
        return nullptr;
    QAbstractButton *read = control(sheet, QStringLiteral("Lire (PDF)"));
    if (!read)
        return nullptr;
    if (opening == Opening::keyboard)
        QTest::keyClick(read, Qt::Key_Space);
    else
        QTest::mouseClick(read, Qt::LeftButton);
    return readerWithText();
}

// Writes a PDF of text pages at path, opens it from the desktop and then in
// the reader, as openOnlyBook does.
inline ReaderView *openNewPdf(
    MainWindow &window, const QString &path, const QStringList &pages, const QString &title)
{
    TestPdfs::writeTextPdf(path, pages, title);
    window.openFiles({ path });
    return openOnlyBook(window);
}

// A triple click on the line that holds passage, on that page of the PDF in
// the reader, selects it; false when the selection is not the passage.
inline bool selectPassage(ReaderView *reader, const QString &passage, int page = 0)
{
    PdfView *view = reader->pdfReader()->pdfView();
    const PageText text = view->document()->pageText(page);
    const int at = int(text.text.indexOf(passage));
    if (at < 0)
        return false;
    const QPoint onLine = view->mapFromPage(page, text.lineRects(at, at + 5).first()).center().toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
    return QTest::qWaitFor(
        [&] { return reader->pdfReader()->controller()->selection() == std::optional<QString>(passage); });
}

// Selects passage and presses "Traduire"; the translation panel it opens,
// none when it does not open.
inline TranslationPanel *translatePassage(ReaderView *reader, const QString &passage, int page = 0)
{
    if (!selectPassage(reader, passage, page))
        return nullptr;
    QAbstractButton *translate = control(reader->toolbar(), QStringLiteral("Traduire"));
    if (!translate || !translate->isEnabled())
        return nullptr;
    QTest::mouseClick(translate, Qt::LeftButton);
    TranslationPanel *panel = nullptr;
    (void)QTest::qWaitFor([&] { return (panel = visibleDialog<TranslationPanel>()); });
    return panel;
}

// Keeps passage in the notebook as the user does: selected, translated, and
// the panel's add button pressed once the translation is there; the panel
// then closed. False when a step is missing.
inline bool keepInNotebook(ReaderView *reader, const QString &passage, int page = 0)
{
    TranslationPanel *panel = translatePassage(reader, passage, page);
    auto *keep = panel ? panel->findChild<QPushButton *>(QStringLiteral("addButton")) : nullptr;
    if (!keep || !QTest::qWaitFor([&] { return keep->isVisible() && keep->isEnabled(); }, 60000))
        return false;
    QTest::mouseClick(keep, Qt::LeftButton);
    // Once kept, the button says so and cannot keep it twice.
    const bool kept = QTest::qWaitFor([&] { return !keep->isEnabled(); });
    panel->close();
    return kept;
}

} // namespace AppTestSupport
