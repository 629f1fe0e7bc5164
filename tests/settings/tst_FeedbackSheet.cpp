#include "CalibreKit/URLSessionTransport.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "LirabelUI/settings/ReviewPrompter.h"
#include "LirabelUI/settings/UpdateChecker.h"
#include "LirabelUI/settings/widgets/AppPrompts.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/LirabelHelpCommands.h"
#include "LirabelUI/settings/widgets/ReviewPromptView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// An opener that records every address and answers as told.
struct RecordingOpener : UrlOpener {
    // The value open() returns: false plays a desktop that has no program for the address.
    bool accepts = true;
    QList<QUrl> opened;
    bool open(const QUrl &url) override
    {
        opened << url;
        return accepts;
    }
};

// Decodes the value fully, so that tests can compare it with plain text.
QString queryItem(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// Finds a button by its exact visible label; null if the box has none with that text.
QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// An "xdg-open" first on PATH for the life of the object: it notes each
// address it is given and exits with the code it was made with.
class FakeXdgOpen
{
public:
    // Writes a small shell script that appends its first argument to the log, one address per
    // line, and returns the chosen code. The old PATH is saved by the initialiser, before the body
    // changes it.
    explicit FakeXdgOpen(int exitCode)
        : m_oldPath(qgetenv("PATH"))
    {
        const QString script = m_folder.filePath(QStringLiteral("xdg-open"));
        writeTestFile(script,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                .arg(log())
                .arg(exitCode)
                .toUtf8());
        // Without the execute permission the script would be passed over in the search along PATH.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Put in front, so this script is found before an installed xdg-open; the rest of PATH
        // stays usable.
        qputenv("PATH", m_folder.path().toUtf8() + ':' + m_oldPath);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_oldPath); }
    // The log exists only once the script has run, so a file that cannot be opened reads as no
    // calls.
    QStringList addresses() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
            : QStringList();
    }

private:
    QString log() const { return m_folder.filePath(QStringLiteral("opened.txt")); }
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

} // namespace

// The feedback sheet through the opener seam, the Help entries, and the
// main window's prompts: feedback, update alert and review prompt.
class FeedbackSheetTests : public QObject
{
    Q_OBJECT

private slots:
    void sendHandsTheMailToTheOpener()
    {
        auto opener = std::make_shared<RecordingOpener>();
        FeedbackView sheet(Feedback::Kind::bug, QStringLiteral("App: x"), opener);
        sheet.show();
        QVERIFY(!sheet.sendButton()->isEnabled());
        sheet.messageEditor()->setPlainText(QStringLiteral("  \n\t "));
        // White space alone does not count as a message, so sending stays disabled.
        QVERIFY(!sheet.sendButton()->isEnabled());
        sheet.messageEditor()->setPlainText(QStringLiteral(" 1+1 & co\n"));
        QVERIFY(sheet.sendButton()->isEnabled());
        // The kind is changed after the sheet was made, so the subject checked below must follow
        // the current choice.
        sheet.setKind(Feedback::Kind::question);
        sheet.sendButton()->click();
        QCOMPARE(opener->opened.size(), 1);
        const QUrl mail = opener->opened.first();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), Feedback::address());
        // A raw "+" could arrive as a space, so it has to travel as %2B.
        QVERIFY(mail.toEncoded().contains("1%2B1"));
        QCOMPARE(queryItem(mail, "subject"), Feedback::subject(Feedback::Kind::question));
        // Trimming only decides whether sending is allowed: the leading space and the final line
        // break are still in the mail.
        QCOMPARE(queryItem(mail, "body"), QStringLiteral(" 1+1 & co\n\n\n\u2014\nApp: x"));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    void refusedMailOffersToCopyTheAddress()
    {
        auto opener = std::make_shared<RecordingOpener>();
        opener->accepts = false;
        FeedbackView sheet(Feedback::Kind::suggestion, QString(), opener);
        sheet.show();
        sheet.messageEditor()->setPlainText(QStringLiteral("Une idée"));
        sheet.send();
        QVERIFY(sheet.fallbackAlert());
        QVERIFY(sheet.fallbackAlert()->informativeText().contains(Feedback::address()));
        // Cancelling closes the alert alone; the sheet stays open with the text intact, so sending
        // can be tried again.
        buttonNamed(sheet.fallbackAlert(), QStringLiteral("Annuler"))->click();
        QTRY_VERIFY(!sheet.fallbackAlert());
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.messageEditor()->toPlainText(), QStringLiteral("Une idée"));
        sheet.send();
        // Copying the address counts as the end of the exchange, so this time the sheet closes as
        // well.
        buttonNamed(sheet.fallbackAlert(), QStringLiteral("Copier l'adresse"))->click();
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(QApplication::clipboard()->text(), Feedback::address());
    }

    // The desktop's opener asks xdg-open, whose exit status says whether a
    // program took the address ("3": none for it); Qt only says it started.
    void desktopOpenerAnswersWhatXdgOpenSays_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a mail program took it") << 0 << true;
        // Only exit code 0 means accepted. Codes 3 and 4 lead to the same fallback.
        QTest::newRow("no program for mailto") << 3 << false;
        QTest::newRow("the program failed") << 4 << false;
    }
    void desktopOpenerAnswersWhatXdgOpenSays()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, accepted);
        // Made before the click and kept to the end of the test, since PATH goes back to its old
        // value when it is destroyed.
        FakeXdgOpen fake(exitCode);
        FeedbackView sheet(Feedback::Kind::suggestion, QString(), UrlOpener::desktop());
        sheet.show();
        sheet.messageEditor()->setPlainText(QStringLiteral("Une idée"));
        sheet.sendButton()->click();
        // The answer comes only when the script has ended, so this waits for either outcome: the
        // sheet closed, or the alert shown.
        QTRY_VERIFY(!sheet.isVisible() || sheet.fallbackAlert());
        QCOMPARE(!sheet.isVisible(), accepted);
        // A refusal must not lead to a second try with the same address.
        QCOMPARE(fake.addresses().size(), 1);
        QVERIFY(fake.addresses().first().startsWith("mailto:"));
        if (!accepted)
            QCOMPARE(sheet.messageEditor()->toPlainText(), QStringLiteral("Une idée"));
    }

    void helpEntriesAskTheSharedCentre()
    {
        QMenu help;
        help.addAction(QStringLiteral("À propos"));
        LirabelHelpCommands::addTo(&help);
        const auto actions = help.actions();
        QCOMPARE(actions.size(), 4); // the standard entry, a separator, the two of ours
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Signaler un problème…"));
        actions.at(2)->trigger();
        QCOMPARE(FeedbackCenter::shared().kind(), Feedback::Kind::bug);
        actions.at(3)->trigger();
        QCOMPARE(FeedbackCenter::shared().kind(), Feedback::Kind::suggestion);
        // Clears the shared centre for the tests that follow.
        FeedbackCenter::shared().setKind(std::nullopt);
    }

    void promptsFollowTheirObjects()
    {
        TestEnvironment env;
        QSettings defaults(env.path("d.ini"), QSettings::IniFormat);
        AppSettings settings(std::make_unique<QSettings>(env.path("s.ini"), QSettings::IniFormat));
        UpdateChecker checker(
            std::make_shared<CalibreKit::URLSessionTransport>(5.0), &defaults, QStringLiteral("1.0"));
        ReviewPrompter review(&defaults);
        // A centre of its own, so this test neither sees nor changes the shared one.
        FeedbackCenter center;
        auto opener = std::make_shared<RecordingOpener>();
        QMainWindow window;
        window.show();
        // Declared last because it is given pointers to the objects above: it is then destroyed
        // before them.
        AppPrompts prompts(&window, &settings, &center, &checker, &review, opener);

        // The feedback sheet opens with the centre's kind and clears it on close.
        center.setKind(Feedback::Kind::bug);
        QVERIFY(prompts.feedbackSheet());
        QCOMPARE(prompts.feedbackSheet()->kind(), Feedback::Kind::bug);
        // Closing the sheet also has to clear the kind; otherwise asking for the same kind again
        // would be no change and would open nothing.
        prompts.feedbackSheet()->reject();
        QTRY_VERIFY(!center.kind());

        // "Mettre à jour" opens the https page and remembers the version.
        checker.consider(*Appcast::decode(QByteArray(
            "{\"platforms\":{\"linux\":{\"version\":\"2.0\",\"url\":\"https://lirabel.app/dl\"}}}")));
        QVERIFY(prompts.updateAlert());
        QVERIFY(prompts.updateAlert()->informativeText().contains(QStringLiteral("2.0")));
        buttonNamed(prompts.updateAlert(), QStringLiteral("Mettre à jour"))->click();
        QTRY_VERIFY(!checker.available());
        QCOMPARE(opener->opened, QList<QUrl> { QUrl(QStringLiteral("https://lirabel.app/dl")) });
        // The checker writes to the same settings object as the test reads, so the remembered
        // version can be checked here directly.
        QCOMPARE(defaults.value("lirabel.update.lastPromptedVersion").toString(), QStringLiteral("2.0"));

        // "Plus tard" remembers too, without opening anything.
        checker.consider(*Appcast::decode(QByteArray(
            "{\"platforms\":{\"linux\":{\"version\":\"2.1\",\"url\":\"https://lirabel.app/dl\"}}}")));
        // 2.1 is newer than both the running 1.0 and the remembered 2.0, so a second alert is due.
        QTRY_VERIFY(prompts.updateAlert());
        buttonNamed(prompts.updateAlert(), QStringLiteral("Plus tard"))->click();
        QTRY_VERIFY(!checker.available());
        // Still the one address from the first alert: postponing opened nothing.
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(defaults.value("lirabel.update.lastPromptedVersion").toString(), QStringLiteral("2.1"));
    }

    void reviewPromptWritesLaterOrMutes()
    {
        TestEnvironment env;
        QSettings defaults(env.path("d.ini"), QSettings::IniFormat);
        AppSettings settings(std::make_unique<QSettings>(env.path("s.ini"), QSettings::IniFormat));
        UpdateChecker checker(
            std::make_shared<CalibreKit::URLSessionTransport>(5.0), &defaults, QStringLiteral("1.0"));
        ReviewPrompter review(&defaults);
        auto opener = std::make_shared<RecordingOpener>();
        QMainWindow window;
        window.show();
        // Uses the shared centre, because that is where the review prompt's write button puts its
        // request.
        AppPrompts prompts(&window, &settings, &FeedbackCenter::shared(), &checker, &review, opener);

        review.setPresented(true);
        QVERIFY(prompts.reviewPrompt());
        // Set up before the click, so the delayed change that follows is caught by the wait below.
        QSignalSpy kind(&FeedbackCenter::shared(), &FeedbackCenter::kindChanged);
        prompts.reviewPrompt()->writeButton()->click();
        QVERIFY(!review.isPresented());
        QVERIFY(!FeedbackCenter::shared().kind()); // not at once: after the prompt has gone
        QVERIFY(kind.wait(5000));
        QCOMPARE(FeedbackCenter::shared().kind(), Feedback::Kind::suggestion);
        // Choosing to write does not mute later prompts; only the toggle used further down does.
        QVERIFY(!review.neverAsk());
        QTRY_VERIFY(prompts.feedbackSheet());
        prompts.feedbackSheet()->reject();
        // Wait for the closed sheet to clear the shared centre, so the second prompt starts from a
        // clean state.
        QTRY_VERIFY(!FeedbackCenter::shared().kind());

        review.setPresented(true);
        QTRY_VERIFY(prompts.reviewPrompt());
        // The toggle takes effect together with the postpone button: the prompt closes as usual,
        // but neverAsk() is now true.
        prompts.reviewPrompt()->neverAgainToggle()->setChecked(true);
        prompts.reviewPrompt()->postponeButton()->click();
        QVERIFY(!review.isPresented());
        QVERIFY(review.neverAsk());
    }
};

LIRABEL_TEST(FeedbackSheetTests);
#include "tst_FeedbackSheet.moc"
