#pragma once

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WorkerDrain.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// What the reading journeys share.
namespace AppTestSupport {

enum class Opening { mouse, keyboard };

// Opens the library's only book, a PDF, in the reader through its sheet's
// read button; the reader once its text is there, none when that fails.
// From the keyboard: Return on the grid's book, Space on the read button.
inline ReaderView *openOnlyBook(MainWindow &window, Opening opening = Opening::mouse)
{
    LibraryView *library = window.libraryView();
    if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, 30000))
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
    ReaderView *reader = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            reader = visibleDialog<ReaderView>();
            return reader && reader->pdfReader() && reader->hasTextSource();
        },
        30000);
    return reader && reader->hasTextSource() ? reader : nullptr;
}

// The application over defaults kept in env, its welcome done.
inline std::unique_ptr<LirabelApplication> readingApplication(const TestEnvironment &env)
{
    auto app = std::make_unique<LirabelApplication>(
        std::make_unique<QSettings>(env.path("defaults.ini"), QSettings::IniFormat),
        LirabelApplication::defaultTransportFactory());
    app->settings()->setHasCompletedWelcome(true);
    return app;
}

// The main window at 1280×800 once its start-up has finished; none when it
// does not finish.
inline std::unique_ptr<MainWindow> startedWindow(LirabelApplication *app)
{
    MainWindow::Options options;
    options.checkForUpdates = false;
    auto window = std::make_unique<MainWindow>(app, options);
    window->resize(1280, 800);
    QSignalSpy started(window.get(), &MainWindow::startupFinished);
    window->show();
    if (!(started.count() > 0 || started.wait(60000)))
        return nullptr;
    return window;
}

// Ends a journey's slot: the window, then the application, its workers
// drained, then its folders; false when a worker did not end.
inline bool endJourney(std::unique_ptr<MainWindow> &window, std::unique_ptr<LirabelApplication> &app,
    std::unique_ptr<TestEnvironment> &env)
{
    window.reset();
    app.reset();
    const bool drained = drainWorkers();
    env.reset();
    return drained;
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

} // namespace AppTestSupport
