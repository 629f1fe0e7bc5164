// Shows every settings screen in turn on a 1280×800 screen and saves a
// picture of the whole screen for each: run under Xvfb, then look at them.
//   xvfb-run -s "-screen 0 1280x800x24" settings_screenshots <folder>
#include "CalibreKit/URLSessionTransport.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "LirabelUI/settings/ReviewPrompter.h"
#include "LirabelUI/settings/UpdateChecker.h"
#include "LirabelUI/settings/widgets/AppPrompts.h"
#include "LirabelUI/settings/widgets/ConnectionView.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/LirabelHelpCommands.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "LirabelUI/settings/widgets/ServerSection.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "tests/serverlibrary/FakeCalibreServer.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Set once in main(), before the first shoot().
QString folder;

// Takes the picture after running the event loop for 400 ms, so that the last change has been
// painted. Window 0 means the whole screen, which brings in dialogs and alerts along with the main
// window. A picture that cannot be written only gives a warning, and the run goes on.
void shoot(const QString &name)
{
    QTest::qWait(400);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        qWarning("could not write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings-shots");
    QDir().mkpath(folder);
    QTemporaryDir home;
    // Together with the temporary home and the fake secret store, this keeps the run away from the
    // user's own settings, books and passwords.
    QStandardPaths::setTestModeEnabled(true);
    // Kept in a variable of its own because a later shot makes this store refuse new passwords.
    auto secrets = std::make_shared<FakeSecretStore>();
    Keychain::ScopedBackend keychain(secrets);

    AppSettings settings(std::make_unique<QSettings>(home.filePath("defaults.ini"), QSettings::IniFormat));
    settings.setNativeLanguage(QStringLiteral("fr"));
    settings.setTranslationLanguage(QStringLiteral("en"));
    auto fake = std::make_shared<FakeCalibreServer>(3);
    fake->libraryMap = { { "Principale", "Principale" }, { "Romans", "Romans" } };
    // The factory below captures this by reference and reads it on each call, so changing it
    // switches the transport for the next connection without rebuilding the store.
    bool useFake = true;
    ConnectionStore connection(&settings, [&]() -> std::shared_ptr<CalibreKit::HTTPTransport> {
        if (useFake)
            return fake;
        return std::make_shared<CalibreKit::URLSessionTransport>(5.0);
    });
    LocalLibraryStore local(home.filePath("local"));
    DownloadedBookStore downloads(BookFileStore(home.filePath("books")), home.filePath("downloads"));
    UnifiedLibrary library(&local, &downloads);
    // Refuses every address, so no real program starts and the feedback sheet falls back to its
    // alert.
    auto opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return false; });

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lirabel"));
    LirabelHelpCommands::addTo(window.menuBar()->addMenu(QStringLiteral("Aide")));
    window.setGeometry(0, 0, 1280, 800);
    window.show();

    // Connects and waits for the attempt to end, for at most 20 seconds. The outcome is not
    // checked, because failed connections are among the states to photograph. useFake has to be
    // set before connect() asks for a transport.
    const auto connectTo = [&](const QString &address, bool viaFake) {
        useFake = viaFake;
        settings.setServerURLText(address);
        QSignalSpy done(&connection, &ConnectionStore::connectFinished);
        connection.connect();
        done.wait(20000);
    };

    {
        LanguageModel::UsageMeter usage(settings.defaults());
        SettingsSheet sheet(&settings, &connection, &usage, opener, &window);
        sheet.resize(760, 780);
        // open() returns at once, unlike exec(), so this function can go on changing the sheet and
        // taking pictures.
        sheet.open();
        shoot(QStringLiteral("01-form-disconnected"));
        // Uses the real transport on a local port where no server is expected, to show the failed
        // state.
        connectTo(QStringLiteral("http://127.0.0.1:9"), false);
        shoot(QStringLiteral("02-form-failed"));
        connectTo(QStringLiteral("http://bibliotheque.local:8080"), true);
        shoot(QStringLiteral("03-form-connected"));
        auto *scroll = sheet.form()->findChild<QScrollArea *>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        shoot(QStringLiteral("04-form-connected-middle"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(QStringLiteral("05-form-connected-end"));
        // From here on the keychain answers "locked" to each new password, so connecting with the
        // one typed below shows the form's message about it.
        secrets->refuseAdds(KeychainStatus::locked);
        settings.setUsername(QStringLiteral("alice"));
        scroll->verticalScrollBar()->setValue(0);
        sheet.form()->serverSection()->passwordField()->setText(QStringLiteral("secret"));
        sheet.form()->serverSection()->connectToServer();
        // Lets the connection attempt started by the form move on before the form is scrolled.
        QTest::qWait(300);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 3);
        shoot(QStringLiteral("06-form-keychain-refused"));
        // Undoes the refusal and the account name, so that the following screens do not inherit
        // them.
        secrets->refuseAdds(0);
        settings.setUsername(QString());
        sheet.showVoices();
        settings.setVoiceIdentifier(QStringLiteral("gone-voice"), QStringLiteral("de"));
        shoot(QStringLiteral("07-voices"));
        // Clicks the first tool button found on the page; another one placed before it would
        // change what this shot shows.
        sheet.voices()->findChild<QToolButton *>()->click();
        shoot(QStringLiteral("08-voices-other-languages"));
        sheet.accept();
    }
    {
        WelcomeView welcome(&settings, &connection, &library, [] {});
        welcome.open();
        // Counts up with each picture of the welcome screens, from 10 to 17, so the files sort in
        // the order of the steps. The next group starts at 20.
        int shot = 10;
        shoot(QStringLiteral("%1-welcome-welcome").arg(shot++));
        welcome.goForward();
        shoot(QStringLiteral("%1-welcome-library").arg(shot++));
        // Must come before the next goForward(), which then leads to the Calibre step.
        welcome.setWantsCalibre(true);
        shoot(QStringLiteral("%1-welcome-library-calibre").arg(shot++));
        welcome.goForward();
        shoot(QStringLiteral("%1-welcome-calibre-connected").arg(shot++));
        // Breaks the connection while the Calibre step is on screen, so the same page is shown in
        // its failed state.
        connectTo(QStringLiteral("http://127.0.0.1:9"), false);
        shoot(QStringLiteral("%1-welcome-calibre-failed").arg(shot++));
        welcome.goForward();
        shoot(QStringLiteral("%1-welcome-model").arg(shot++));
        welcome.goForward();
        shoot(QStringLiteral("%1-welcome-voices").arg(shot++));
        welcome.goForward();
        shoot(QStringLiteral("%1-welcome-ready").arg(shot++));
        welcome.finish();
    }
    {
        FeedbackView feedback(Feedback::Kind::bug, Feedback::diagnostics(&settings), opener, &window);
        feedback.open();
        shoot(QStringLiteral("20-feedback"));
        feedback.messageEditor()->setPlainText(QStringLiteral("La page 12 reste blanche."));
        // The refusing opener makes this raise the fallback alert, which is closed below before
        // the sheet itself.
        feedback.send();
        shoot(QStringLiteral("21-feedback-no-mail-program"));
        feedback.fallbackAlert()->reject();
        feedback.reject();
    }
    {
        // A separate settings file, so the update checker and the review prompter start without
        // any remembered answer.
        QTemporaryDir prompts;
        QSettings defaults(prompts.filePath("p.ini"), QSettings::IniFormat);
        UpdateChecker checker(
            std::make_shared<CalibreKit::URLSessionTransport>(5.0), &defaults, QStringLiteral("1.0"));
        ReviewPrompter review(&defaults);
        FeedbackCenter center;
        AppPrompts appPrompts(&window, &settings, &center, &checker, &review, opener);
        // 1.4.2 is newer than the 1.0 given to the checker, so the alert appears. The decoded
        // value is used unchecked, so this text must stay a valid feed with a "linux" entry.
        checker.consider(
            *Appcast::decode(R"({"platforms":{"linux":{"version":"1.4.2","url":"https://lirabel.app"}}})"));
        shoot(QStringLiteral("30-update-alert"));
        appPrompts.updateAlert()->reject();
        // Gives the update alert time to close before the review prompt is shown.
        QTest::qWait(100);
        review.setPresented(true);
        shoot(QStringLiteral("31-review-prompt"));
        review.postpone();
    }
    return 0;
}
