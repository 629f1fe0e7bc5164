// Shows the car screen (or the offer banner) over made-up data so it can be
// looked at: under Xvfb, with a file name, it saves a screenshot of the
// screen and quits.
// driving_screenshot <empty|digests|translated|failure|menu|banner> [shot.png]
#include "DrivingFixture.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/driving/widgets/DrivingLanguageMenu.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingOfferBanner.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("digests");
    const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    // Declared before window, so the view is destroyed while the mode it points to is still there.
    DrivingRig rig;
    auto translator = std::make_shared<FakeOnDeviceTranslator>();
    // The same English sentence is put into english[0] below, so the first segment is the one with
    // a set answer.
    translator->setAnswer(QStringLiteral("It was a bright cold day in April."),
        QStringLiteral("C'était une journée d'avril froide et lumineuse."));
    std::unique_ptr<QWidget> window;
    const LibraryBook book = [] {
        LibraryBook b = DrivingRig::book(7, { QStringLiteral("Marguerite Yourcenar") });
        b.title = QStringLiteral("Mémoires d'Hadrien");
        return b;
    }();
    QList<NarrationSegment> english = bookSegments(3, "Sentence");
    english[0].text = QStringLiteral("It was a bright cold day in April.");

    if (scenario == QLatin1String("banner")) {
        // The digests carry id 7 like the book; those of another id would be left out of its
        // queue.
        rig.saveDigest(7, DigestFormat::flash, 500);
        rig.saveDigest(7, DigestFormat::deepDive, 1200);
        rig.mode->prepare(book, ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(
            new DrivingOfferBanner(QStringLiteral("Renault Clio"), rig.mode->readiness(), {}, {}, {}));
        column->addStretch();
        window->resize(520, 260);
    } else {
        if (scenario == QLatin1String("digests")) {
            rig.saveDigest(7, DigestFormat::flash, 500);
            rig.saveDigest(7, DigestFormat::deepDive, 1200);
            rig.mode->prepare(book, ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        } else if (scenario == QLatin1String("translated") || scenario == QLatin1String("failure")) {
            rig.settings->setDrivingLanguage(QStringLiteral("fr"));
            // Short enough for the time-out to pass before the shot at 1500 ms. The view below is
            // given no translator in this scenario, so the requests run into it.
            if (scenario == QLatin1String("failure"))
                rig.mode->setTranslationTimeout(std::chrono::milliseconds(100));
            LibraryBook novel = book;
            novel.title = QStringLiteral("Nineteen Eighty-Four");
            novel.authors = { QStringLiteral("George Orwell") };
            rig.mode->prepare(novel, ready(english), QStringLiteral("en-GB"), false);
        }
        if (scenario == QLatin1String("menu")) {
            // The book is French and the listening language Brazilian Portuguese, so the menu is
            // shown with a choice other than the book's own language.
            rig.settings->setDrivingLanguage(QStringLiteral("pt-BR"));
            rig.mode->prepare(book, ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        }
        auto view = std::make_unique<DrivingModeView>(
            rig.mode.get(), scenario == QLatin1String("failure") ? nullptr : translator, [] {});
        view->resize(1000, 700);
        // Half a second lets the window appear first. showMenu() returns only when the menu
        // closes, but the menu's own event loop still runs the 1500 ms timer, so the shot shows it
        // open.
        if (scenario == QLatin1String("menu"))
            QTimer::singleShot(500, view->languageMenu(), &QToolButton::showMenu);
        window = std::move(view);
        // Started once the view is built, as it is the view that was handed the translator.
        if (scenario != QLatin1String("empty"))
            rig.mode->start();
    }
    window->move(20, 20);
    window->show();

    if (!shot.isEmpty()) {
        // import captures the whole X display, so the delay must cover the drawing, the menu and
        // the time-out. execute() blocks until the program ends and gives a negative number if it
        // can't start or crashes; that too becomes exit code 1.
        QTimer::singleShot(1500, &app, [&app, shot] {
            const int status = QProcess::execute(QStringLiteral("import"), { "-window", "root", shot });
            app.exit(status == 0 ? 0 : 1);
        });
    }
    return app.exec();
}
