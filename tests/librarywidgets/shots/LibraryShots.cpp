// Lays out one state of the library screens and captures the screen:
//   xvfb-run -s "-screen 0 1280x800x24" librarywidgets_shots STATE OUT.png [servers.json]
// STATE: grid, calibre-grid, sheet-ready, sheet-unavailable, sheet-failed, sheet-server,
// sheet-txt (calibre-grid and the last two need the calibre fixture's servers.json),
// import, remove, error.
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "tests/serverlibrary/TestSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTimer>

namespace {

// Draws a 300 by 450 cover in memory, a vertical gradient with the title in white, and returns it
// encoded as JPG.
QByteArray coverBytes(const QString &title, QColor top, QColor bottom)
{
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 450);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    font.setPointSize(28);
    font.setBold(true);
    painter.setFont(font);
    // The text box leaves 20 pixels at the sides and bottom and 60 at the top, and long titles
    // wrap inside it.
    painter.drawText(image.rect().adjusted(20, 60, -20, -20), Qt::AlignHCenter | Qt::TextWordWrap, title);
    // The painter must be finished with the image before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Counts from a fixed instant and not from the clock, so the dates shown are the same on each run.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

// Only arms a timer and returns; the shot is taken once the event loop has run for the given
// milliseconds, which leaves the screen time to settle. The path is copied into the lambda because
// this function has returned by then. execute() blocks until the import command ends, so quitting
// cannot cut the capture short.
void capture(const QString &out, int delay)
{
    QTimer::singleShot(delay, qApp, [out] {
        QProcess::execute(
            QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), out });
        qApp->quit();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The state and the output path are required; the servers file is optional.
    if (args.size() < 3)
        return 2;
    const QString state = args[1];
    const QString out = args[2];
    TestEnvironment env;

    const QString localRoot = env.path("LocalLibrary");
    struct Sample {
        qint64 id;
        const char *title;
        const char *author;
        const char *format;
        QColor top, bottom;
        double progression;
    };
    // Each row exercises a different case of the grid: several formats, progress from none to
    // whole, a title too long for its card, a title that looks like markup, and an empty author.
    // Rows with {} as colours have invalid ones and get no cover file. The ids are negative, one
    // per book.
    const QList<Sample> samples {
        { -1, "Le Horla", "Guy de Maupassant", "PDF", QColor(0x3a, 0x1c, 0x71), QColor(0xd7, 0x6d, 0x77),
            0.42 },
        { -2, "Bel-Ami", "Guy de Maupassant", "EPUB", QColor(0x13, 0x54, 0x7a), QColor(0x80, 0xd0, 0xc7),
            1.0 },
        { -3, "Vingt mille lieues sous les mers", "Jules Verne", "AUDIOBOOK", QColor(0x0f, 0x20, 0x27),
            QColor(0x2c, 0x53, 0x64), 0.1 },
        { -4, "Un titre très long qui ne tient pas sur deux lignes dans la carte du livre",
            "Une autrice au nom interminable", "PDF", {}, {}, 0 },
        { -5, "Germinal", "Émile Zola", "MOBI", QColor(0x42, 0x27, 0x5a), QColor(0x73, 0x4b, 0x6d), 0 },
        { -6, "<b>Pas du HTML</b>", "", "TXT", {}, {}, 0.75 },
        { -7, "Madame Bovary", "Gustave Flaubert", "PDF", QColor(0xcb, 0x2d, 0x3e), QColor(0xef, 0x47, 0x3a),
            0 },
    };
    QJsonArray array;
    for (const Sample &sample : samples) {
        // The file name comes from the negated id and the lowercase format: id -1 in PDF gives
        // 1.pdf, and id -3 gives 3.audiobook.
        const QString file = QString::number(-sample.id) + "." + QString::fromLatin1(sample.format).toLower();
        // An empty author string becomes an empty list, not a list holding one empty name.
        // Negating the id also spaces the dates: book -1 is dated one second after the base
        // instant and book -7 seven seconds after.
        LocalBook book(sample.id, QString::fromUtf8(sample.title),
            *sample.author ? QStringList { QString::fromUtf8(sample.author) } : QStringList {},
            QString::fromLatin1(sample.format), file, 1000, "h" + QString::number(-sample.id),
            at(-sample.id));
        array.append(book.toJson());
        // Each book gets the same stub whatever its format, which is enough for a file to exist
        // but not to be read.
        writeTestFile(QDir(localRoot).filePath("Files/" + file), "%PDF-1.4\n");
        if (sample.top.isValid())
            writeTestFile(LocalLibraryFiles::coverPath(QDir(localRoot).filePath("Covers"), sample.id),
                coverBytes(QString::fromUtf8(sample.title), sample.top, sample.bottom));
    }
    // Catalogue, files and covers are all on disk before the store over this same root is created.
    writeTestFile(QDir(localRoot).filePath("catalog.json"), QJsonDocument(array).toJson());

    LocalLibraryStore local(localRoot, nullptr, env.path("Positions"));
    DownloadedBookStore downloads(BookFileStore(env.path("Books")), env.path("Downloaded"));
    ReadingLocationStore locations(ServerCapabilities {}, std::nullopt, env.path("Positions"));
    // Books without progress get no saved position at all, so the grid also shows cards that were
    // never opened. The position is filed under PDF whatever the format of the sample.
    for (const Sample &sample : samples) {
        if (sample.progression > 0)
            locations.save(ReadingLocation { "1", sample.progression, QDateTime::currentDateTimeUtc() },
                sample.id, "PDF");
    }
    // Without a client or library id, this provider has only the local covers folder and its cache
    // to draw on.
    const auto covers = std::make_shared<CoverProvider>(
        std::nullopt, std::nullopt, local.coversDirectory(), 300, env.path("Cache"));

    // The server side, when the fixture is running.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ConnectionStore> connection;
    std::unique_ptr<LibraryStore> catalogue;
    if (args.size() > 3) {
        QFile file(args[3]);
        file.open(QIODevice::ReadOnly);
        const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
        // Uses the fixture's "none" entry and passes only its address, with no user or password.
        settings = makeTestSettings(env, fixture["servers"].toObject()["none"].toObject()["url"].toString());
        connection = std::make_unique<ConnectionStore>(
            settings.get(), [] { return std::make_shared<CalibreKit::URLSessionTransport>(30.0); });
        // A nested event loop holds main() here until the connection attempt has ended, since the
        // client is needed just below.
        QEventLoop wait;
        QObject::connect(connection.get(), &ConnectionStore::connectFinished, &wait, &QEventLoop::quit);
        connection->connect();
        wait.exec();
        // Dereferences the optional client, so this step requires a connection that succeeded.
        catalogue = std::make_unique<LibraryStore>(*connection->client(), settings->libraryID(), 60);
    }

    // Starts with the local side only; the states that show the server attach a catalogue
    // themselves with setCalibre().
    UnifiedLibrary library(&local, &downloads);
    // Works with or without the fixture: when there is no connection, the preparation receives no
    // client, no library id and default capabilities. It captures locals by reference, which is
    // valid because main() stays in app.exec() until the end.
    const auto preparationFor = [&](const LibraryBook &book) {
        return new BookPreparation(book, connection ? connection->client() : std::nullopt,
            settings ? settings->libraryID() : std::nullopt, BookFileStore(env.path("Books")),
            connection ? connection->capabilities() : ServerCapabilities {}, library.fileURL(book),
            &downloads);
    };
    LibraryView view(&library, &locations, nullptr, preparationFor);
    view.setCovers(covers);
    view.setWindowTitle(QStringLiteral("Lirabel"));
    view.resize(1280, 800);
    view.move(0, 0);
    view.show();

    if (state == "grid") {
        capture(out, 2000);
    } else if (state == "error") {
        // A catalogue on a port where nothing listens.
        static LibraryStore unreachable(
            CalibreKit::CalibreClient(CalibreKit::CalibreServer{QUrl("http://127.0.0.1:9"), {}, {}},
                                      std::make_shared<CalibreKit::URLSessionTransport>(5.0)),
            std::nullopt, 60);
        // The catalogue is attached before the source is switched, so that the switch has
        // something to load. It is static and so outlives the library and view that refer to it.
        library.setCalibre(&unreachable);
        library.setSource(UnifiedLibrary::Source::calibre);
        capture(out, 2500);
    } else if (state == "calibre-grid" && catalogue) {
        // Replaces the local provider with one that also has the server's client and library id,
        // for the covers of server books.
        view.setCovers(std::make_shared<CoverProvider>(
            connection->client(), settings->libraryID(), local.coversDirectory(), 300, env.path("Cache")));
        library.setCalibre(catalogue.get());
        // Connected before setSource() so that the first load is caught. When Le Petit Prince
        // arrives, it is recorded as downloaded, which gives the shot one book on the device. The
        // contains() test keeps later loads from recording it again.
        QObject::connect(catalogue.get(), &LibraryStore::loadFinished, &view, [&] {
            for (const auto &entry : catalogue->books()) {
                if (entry.title == u"Le Petit Prince" && !downloads.contains(entry.id)) {
                    // The stub file is put in place before the record that declares the book
                    // downloaded.
                    writeTestFile(
                        QDir(env.path("Books")).filePath(QString::number(entry.id) + ".pdf"), "%PDF-1.4\n");
                    downloads.record(LibraryBook(entry), "PDF");
                }
            }
        });
        library.setSource(UnifiedLibrary::Source::calibre);
        capture(out, 3000);
    } else if (state == "import") {
        writeTestFile(env.path("in/roman.mobi"), "x");
        writeTestFile(env.path("in/notes.azw3"), "x");
        view.importPaths({ env.path("in/roman.mobi"), env.path("in/notes.azw3") });
        capture(out, 2500);
    } else if (state == "remove") {
        // The removal question is raised from the event loop, half a second in. The capture timer
        // is thus already running even if the question blocks in a loop of its own, and the shot
        // comes about 1.5 seconds after it.
        QTimer::singleShot(500, &view, [&] { view.confirmRemoval(view.gridModel()->book(0)); });
        capture(out, 2000);
    } else if (state.startsWith("sheet-")) {
        LibraryBook book;
        if (state == "sheet-ready") {
            // Takes the first card's book, then fills in the details that the samples lack, so
            // that the sheet has each of its fields to lay out. The comments mix tags and escaped
            // signs, and the rating includes a half star.
            book = view.gridModel()->book(0);
            book.comments = QStringLiteral("<p>Un <b>journal</b> tenu par un homme qui sent une présence.</p>"
                                           "<p>Note : a &lt; b et c &gt; d.</p>");
            book.publisher = QStringLiteral("Ollendorff");
            book.languages = { QStringLiteral("fra") };
            book.publishedOn = QDateTime(QDate(1887, 5, 1), QTime(12, 0), Qt::UTC);
            book.addedOn = at(0);
            book.series = QStringLiteral("Contes fantastiques");
            book.seriesIndex = 2;
            book.starsOutOfFive = 4.5;
            book.tags = { QStringLiteral("fantastique"), QStringLiteral("nouvelle") };
            book.formatSizes.insert(QStringLiteral("PDF"), 182345);
        } else if (state == "sheet-unavailable" || state == "sheet-failed") {
            // A positive id that none of the samples uses, so the book has no local file. Both
            // states share it: sheet-unavailable shows it as it stands, while sheet-failed tries
            // to fetch it.
            book.id = 17;
            book.title = QStringLiteral("Les Fleurs du mal");
            book.authors = { QStringLiteral("Charles Baudelaire") };
            book.formats = { QStringLiteral("PDF"), QStringLiteral("MOBI") };
            book.identifiers.insert(QStringLiteral("isbn"), QStringLiteral("9782070413294"));
        } else if (catalogue) {
            // Waits for the catalogue to load before looking for the wanted title in it; the book
            // stays empty if no title matches.
            QEventLoop wait;
            QObject::connect(catalogue.get(), &LibraryStore::loadFinished, &wait, &QEventLoop::quit);
            catalogue->reload();
            wait.exec();
            const QString wanted = state == "sheet-txt" ? "C++ en pratique" : "Le Petit Prince";
            for (const auto &entry : catalogue->books()) {
                if (entry.title == wanted)
                    book = LibraryBook(entry);
            }
        }
        BookPreparation *preparation;
        if (state == "sheet-failed") {
            // Points at a loopback address where no server is expected, so the started preparation
            // ends in an error for the sheet to show.
            CalibreKit::CalibreClient dead(CalibreKit::CalibreServer { QUrl("http://127.0.0.1:9"), {}, {} },
                std::make_shared<CalibreKit::URLSessionTransport>(5.0));
            preparation = new BookPreparation(
                book, dead, std::nullopt, BookFileStore(env.path("Books")), {}, std::nullopt, &downloads);
            preparation->start();
        } else {
            preparation = preparationFor(book);
            // Only the text book's preparation is started here; the other sheets are shown before
            // any action by the user.
            if (state == "sheet-txt")
                preparation->start();
        }
        auto *sheet = new BookDetailView(preparation, covers, {}, &view);
        // The sheet takes ownership of the preparation, which the factory returns without a
        // parent. The sheet itself belongs to the view, so both go when the view is destroyed.
        preparation->setParent(sheet);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        sheet->move(320, 40);
        capture(out, state == "sheet-txt" ? 1500 : 2500);
    }
    // Runs the timers armed above and returns when capture() quits the application.
    return app.exec();
}
