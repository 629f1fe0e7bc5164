/*
 * Checks translation on the device from the bottom up: how mode names become routes, which
 * packages to suggest for a missing pair, the real apertium program, the kept list of its modes,
 * the translator that always declines, and the runner that ties sessions to a configuration. The
 * tests of the real engine need apertium with its English-Spanish and French-Spanish pairs, while
 * those about broken programs or changing mode lists write small shell scripts in temporary
 * folders. Translators are called directly and report trouble by throwing TranslationError. The
 * runner hands answers back through the event loop, so its tests wait for them, and drain the
 * workers before claiming that nothing came.
 */
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/translation/ApertiumCommand.h"
#include "LirabelPlatform/translation/ApertiumPackages.h"
#include "LirabelPlatform/translation/ApertiumRoutes.h"
#include "LirabelPlatform/translation/ApertiumTranslator.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelPlatform/translation/TranslationError.h"
#include "LirabelPlatform/translation/TranslationTaskRunner.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns the answers in the order they arrive. It relies on translateBatch() making its callbacks
// before it returns, and an exception passes through to the caller, so the answers gathered until
// then are lost.
QList<TranslationResponse> collectBatch(OnDeviceTranslator &translator, const QList<TranslationRequest> &requests,
                                        const QString &source, const QString &target)
{
    QList<TranslationResponse> responses;
    translator.translateBatch(requests, source, target,
                              [&](const TranslationResponse &response) { responses << response; }, {});
    return responses;
}

// Gives the message of a TranslationError, or an empty string when the call succeeds. An exception
// of an unrelated type is not caught here and would fail the test.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TranslationError &error) {
        return error.localizedDescription();
    }
    return {};
}
} // namespace

// Routes over made-up mode lists: which pairs run, in which order.
class ApertiumRoutesTests : public QObject
{
    Q_OBJECT
private slots:
    void routes_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        const QStringList debian{"eco-es-fr", "eco-fr-es", "eng-spa", "es-fr", "fr-es", "spa-eng", "spa-eng_US"};
        QTest::newRow("direct") << debian << "eng" << "es" << QStringList{"eng-spa"};
        // Modes may be named with two or three letters: "fra" has to find "fr-es". The region of
        // "es-ES" is let go, since no mode here carries it.
        QTest::newRow("two-letter pair") << debian << "fra" << "es-ES" << QStringList{"fr-es"};
        QTest::newRow("chain en to fr") << debian << "eng" << "fr" << QStringList{"eng-spa", "es-fr"};
        QTest::newRow("chain fr to en") << debian << "fra" << "en" << QStringList{"fr-es", "spa-eng"};
        // Both "spa-eng" and "spa-eng_US" could end this chain, and the region of the target picks
        // the second. The row above, with plain "en", gets the first.
        QTest::newRow("chain keeps the region") << debian << "fra" << "en-US" << QStringList{"fr-es", "spa-eng_US"};
        // "eng-spa" then "spa-fra" would work too, and stands first in the list, yet the single
        // mode is chosen.
        QTest::newRow("direct wins over a chain")
            << QStringList{"eng-spa", "spa-fra", "eng-fra"} << "eng" << "fr" << QStringList{"eng-fra"};
        QTest::newRow("no pair") << debian << "eng" << "de" << QStringList{};
        // Gives an empty route just as a missing pair does, so a caller must compare the languages
        // itself to tell the two apart.
        QTest::newRow("same language") << debian << "eng" << "en" << QStringList{};
        // "eco-fr-es" contains a pair that would fit, but a name of three pieces is not read as a
        // pair.
        QTest::newRow("three-piece modes ignored") << QStringList{"eco-fr-es"} << "fra" << "es" << QStringList{};
        // English to French would need all three modes in a row; a route has two at most.
        QTest::newRow("no three-hop chains")
            << QStringList{"eng-spa", "spa-cat", "cat-fra"} << "eng" << "fr" << QStringList{};
    }
    void routes()
    {
        QFETCH(QStringList, modes);
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        QCOMPARE(ApertiumRoutes(modes).route(from, target), expected);
    }

    void sourcesCountChainedRoutes()
    {
        const ApertiumRoutes routes({"eng-spa", "spa-eng", "fr-es", "es-fr"});
        // Spanish reaches French directly by "es-fr", English by "eng-spa" then "es-fr". French is
        // left out although "fr-es" then "es-fr" would lead back to it. The answer uses
        // three-letter codes even where the mode has two.
        QCOMPARE(routes.sourcesInto("fr"), (QStringList{"eng", "spa"}));
        QCOMPARE(routes.sourcesInto("de"), QStringList{});
    }
};
LIRABEL_TEST(ApertiumRoutesTests);

// What to install for a missing pair, over made-up installed modes: packages
// Debian 12 has, in the directions they carry, the fewest that close the gap.
class ApertiumPackagesTests : public QObject
{
    Q_OBJECT
private slots:
    void advice_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("packages"); // none: no advice
        // The language in the middle of a chain; empty when one package covers the pair directly.
        QTest::addColumn<QString>("through");
        // The two pairs, both ways, that the project installs: the starting point of the rows that
        // only need something added.
        const QStringList here { "eng-spa", "spa-eng", "fr-es", "es-fr" };
        QTest::newRow("direct") << QStringList {} << "eng"
                                << "spa" << QStringList { "apertium-eng-spa" } << "";
        // The package keeps its one name whichever way it is used: there is no "apertium-spa-eng"
        // to suggest.
        QTest::newRow("direct, the other way") << QStringList {} << "spa"
                                               << "eng" << QStringList { "apertium-eng-spa" } << "";
        QTest::newRow("two-letter package") << QStringList {} << "fra"
                                            << "spa" << QStringList { "apertium-fr-es" } << "";
        // The package is named es-ro but is suggested for Romanian to Spanish, so the order in a
        // name says nothing about its directions.
        QTest::newRow("one way only") << QStringList {} << "ron"
                                      << "spa" << QStringList { "apertium-es-ro" } << "";
        // The reverse of the row above. Suggesting apertium-es-ro here would have the reader
        // install something that does not help.
        QTest::newRow("never the way a package does not go") << here << "spa"
                                                             << "ron" << QStringList {} << "";
        // English to Spanish is already there, so only the second leg is named. With nothing
        // installed, the next row names both packages.
        QTest::newRow("the pair installed and one more")
            << here << "eng"
            << "ita" << QStringList { "apertium-spa-ita" } << "spa";
        QTest::newRow("two packages")
            << QStringList {} << "eng"
            << "ita" << QStringList { "apertium-eng-spa", "apertium-spa-ita" } << "spa";
        // The mirror case: Spanish to Italian is there and only the first leg is missing.
        QTest::newRow("second leg installed") << QStringList { "spa-ita", "ita-spa" } << "eng"
                                              << "ita" << QStringList { "apertium-eng-spa" } << "spa";
        QTest::newRow("portuguese") << here << "eng"
                                    << "por" << QStringList { "apertium-es-pt" } << "spa";
        QTest::newRow("nothing in Debian") << here << "eng"
                                           << "deu" << QStringList {} << "";
    }
    void advice()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, packages);
        QFETCH(QString, through);
        const auto advice = ApertiumPackages::advice(from, to, ApertiumRoutes(installed));
        // An empty package list in the table stands for no advice. The "through" column is not
        // compared in that case.
        QCOMPARE(advice.has_value(), !packages.isEmpty());
        if (advice) {
            QCOMPARE(advice->packages, packages);
            QCOMPARE(advice->through, through);
        }
    }
};
LIRABEL_TEST(ApertiumPackagesTests);

// The real engine, with the pairs the project installs (apertium-eng-spa, apertium-fr-es).
class ApertiumTranslatorTests : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them when it fails, so a machine without
    // the engine gets one clear message instead of a failure in every test.
    void initTestCase()
    {
        QVERIFY2(ApertiumTranslator::isInstalled(), "apertium is not installed: run scripts/install-deps.sh");
        const QStringList modes = ApertiumTranslator().installedModes();
        // The modes are shown on failure, which tells a missing pair from a program that lists
        // nothing.
        QVERIFY2(modes.contains("eng-spa") && modes.contains("fr-es") && modes.contains("es-fr"),
                 qPrintable(modes.join(' ')));
    }

    void statusFollowsTheInstalledPairs_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<LanguageAvailabilityStatus>("expected");
        QTest::newRow("en to es") << "en" << "es" << LanguageAvailabilityStatus::installed;
        // Regions may be written with an underscore or a hyphen, and neither hides the plain pair.
        QTest::newRow("regional codes") << "en_GB" << "es-ES" << LanguageAvailabilityStatus::installed;
        QTest::newRow("es to en-US variant") << "es" << "en-US" << LanguageAvailabilityStatus::installed;
        // A chain counts as installed when both its legs are: here eng-spa and es-fr.
        QTest::newRow("en to fr through Spanish") << "en" << "fr" << LanguageAvailabilityStatus::installed;
        QTest::newRow("fr to en through Spanish") << "fr-FR" << "en" << LanguageAvailabilityStatus::installed;
        QTest::newRow("en to de") << "en" << "de" << LanguageAvailabilityStatus::unsupported;
        QTest::newRow("unknown code") << "en" << "xx" << LanguageAvailabilityStatus::unsupported;
    }
    void statusFollowsTheInstalledPairs()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(LanguageAvailabilityStatus, expected);
        ApertiumTranslator translator;
        QCOMPARE(translator.status(source, target), expected);
    }

    void englishToSpanishAndBack()
    {
        ApertiumTranslator translator;
        // Looks for two words rather than a whole sentence, because the exact wording depends on
        // the language data installed.
        const QString spanish = translator.translate("The cat is on the table.", "en", "es", {});
        QVERIFY2(spanish.contains("gato") && spanish.contains("mesa"), qPrintable(spanish));
        const QString english = translator.translate(spanish, "es", "en", {});
        QVERIFY2(english.contains("cat") && english.contains("table"), qPrintable(english));
    }

    void englishToFrenchAndBackThroughSpanish()
    {
        ApertiumTranslator translator;
        // Runs through eng-spa and then es-fr, and the way back through fr-es and then the Spanish
        // to English mode.
        const QString french = translator.translate("The cat is on the table.", "en", "fr", {});
        QVERIFY2(french.contains("chat") && french.contains("table"), qPrintable(french));
        const QString english = translator.translate(french, "fr", "en", {});
        QVERIFY2(english.contains("cat") && english.contains("table"), qPrintable(english));
        // A batch through the chain keeps its answers apart.
        const QList<TranslationResponse> responses =
            collectBatch(translator, {{"I like green apples.", "0"}, {"The cat sleeps.", "1"}}, "en", "fr");
        QCOMPARE(responses.size(), 2);
        QVERIFY2(responses[0].targetText.contains("pommes"), qPrintable(responses[0].targetText));
        QVERIFY2(responses[1].targetText.contains("chat"), qPrintable(responses[1].targetText));
    }

    void recognisesTheSourceWhenNoneIsGiven()
    {
        // An empty source makes the translator ask the function it was built with. This one says
        // English for any text.
        ApertiumTranslator english([](const QString &) { return QStringLiteral("en"); });
        QVERIFY(english.translate("I like green apples.", QString(), "es", {}).contains("manzanas"));
        // Without a recognizer, English and French both reach Spanish: no guess is made.
        ApertiumTranslator guessing;
        QCOMPARE(failureOf([&] { guessing.translate("I like green apples.", QString(), "es", {}); }),
                 QStringLiteral("La langue de ce passage n'a pas été reconnue."));
        // A recognizer that says "es" for a Spanish target keeps the text as it is.
        ApertiumTranslator recognising([](const QString &) { return QStringLiteral("es"); });
        // Source and target are then the same language, for which there is no route: the text
        // comes back untranslated, without its outer blanks.
        QCOMPARE(recognising.translate(" Hola amigos. ", QString(), "es", {}), QStringLiteral("Hola amigos."));
    }

    void batchIsRecognisedAsOnePassage()
    {
        // Like the real recogniser, sure of a long text only: the short rows
        // of a page (a reply, a number) are recognised with the page.
        ApertiumTranslator translator(
            [](const QString &text) { return text.size() >= 60 ? QStringLiteral("en") : QString(); });
        // The rows have 52, 4 and 2 characters, so none reaches the 60 the recogniser asks for.
        // Together they make 58, and 60 with one character between each two rows: it can say
        // English only if it is given the whole batch, joined. Shortening any of them would break
        // the test.
        const QList<TranslationRequest> requests {
            { "The old fisherman walked slowly down to the harbour.", "0" }, { "Yes.", "1" }, { "12", "2" }
        };
        QList<TranslationResponse> responses;
        // The answers leave through the captured list because failureOf() returns the message; an
        // empty message means nothing was thrown.
        QCOMPARE(
            failureOf([&] { responses = collectBatch(translator, requests, QString(), "fr"); }), QString());
        QCOMPARE(responses.size(), 3);
        QVERIFY2(responses[0].targetText.contains("pêcheur"), qPrintable(responses[0].targetText));
        // The wording of so short a reply is left open, but a number must come through unchanged.
        QVERIFY(!responses[1].targetText.isEmpty());
        QCOMPARE(responses[2].targetText, QStringLiteral("12"));
    }

    void batchAnswersEveryRequestWithItsIdentifier()
    {
        ApertiumTranslator translator;
        // Chosen to upset a batch: a line break inside a text, the characters that Apertium's
        // stream format reserves, such as brackets, ^, / and $, and a sentence that appears twice.
        const QList<TranslationRequest> requests{{"The cat is on the table.", "0"},
                                                 {"I like green apples\nand pears.", "1"},
                                                 {"Hello [world] <b> & $5 ^x/y@z", "2"},
                                                 {"The cat is on the table.", "3"}};
        const QList<TranslationResponse> responses = collectBatch(translator, requests, "en", "es");
        QCOMPARE(responses.size(), 4);
        for (qsizetype i = 0; i < responses.size(); ++i) {
            // The source text comes back exactly as sent, line break included, even though the
            // engine may have been given another form of it.
            QCOMPARE(responses[i].sourceText, requests[i].sourceText);
            QCOMPARE(responses[i].clientIdentifier, requests[i].clientIdentifier);
            QVERIFY(!responses[i].targetText.isEmpty());
            // The line break of request 1 must not reach an answer. Were answers told apart by
            // lines, it would also shift the ones after it.
            QVERIFY(!responses[i].targetText.contains('\n'));
        }
        QVERIFY(responses[1].targetText.contains("manzanas"));
        // The repeated sentence gets an answer of its own under its own identifier, not one shared
        // or left out.
        QCOMPARE(responses[3].targetText, responses[0].targetText);
    }

    void outsideTextNeverBecomesAnArgument()
    {
        ApertiumTranslator translator;
        // Starts like apertium's option for listing modes and goes on with shell commands, so it
        // shows whether the text is passed as data or taken as an argument.
        const QString text = QStringLiteral("-l eng-spa; echo hacked $(id) `id`");
        const QString answer = translator.translate(text, "en", "es", {});
        // "uid=" is what the id command prints. The next line looks for "spa-eng" because a list
        // of modes would contain it while the text itself does not; "eng-spa" would prove nothing,
        // being part of the input.
        QVERIFY(!answer.contains("uid="));
        QVERIFY(!answer.contains("spa-eng"));
    }

    // The message names packages Debian has, counting the pairs installed
    // here (apertium-eng-spa, apertium-fr-es), or the pair to look for.
    void pairWithoutEngineSaysWhatToInstall_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("neverSaid");
        // With English to Spanish installed, one more package closes the gap, and the message
        // names it along with the language in between. A direct English-Italian package must not
        // be made up.
        QTest::newRow("through the pair installed")
            << "it" << QStringList { "anglais → italien", "apertium-spa-ita", "espagnol" }
            << "apertium-eng-ita";
        // Nothing can be suggested, so the message gives the pair to look for, "eng-deu", without
        // turning it into a package name.
        QTest::newRow("no package anywhere")
            << "de" << QStringList { "anglais → allemand", "eng-deu", "apertium.org" } << "apertium-eng-deu";
    }
    void pairWithoutEngineSaysWhatToInstall()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, said);
        QFETCH(QString, neverSaid);
        ApertiumTranslator translator;
        const QString missing = failureOf([&] { translator.translate("Hello", "en", target, {}); });
        for (const QString &words : said)
            QVERIFY2(missing.contains(words), qPrintable(missing));
        QVERIFY2(!missing.contains(neverSaid), qPrintable(missing));
        // The same words can be had without attempting a translation, so what is announced
        // beforehand matches what a call would say.
        QCOMPARE(translator.unsupportedMessage(QStringLiteral("en"), target), missing);
    }

    void cancelledCallThrowsCancellation()
    {
        ApertiumTranslator translator;
        std::stop_source stop;
        // Stopped before the call begins, so the result does not depend on how fast the engine is.
        // Cancellation has its own exception type, apart from TranslationError.
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, translator.translate("Hello", "en", "es", stop.get_token()));
    }

    // A pipeline stage that dies leaves the others to exit cleanly with
    // nothing on stdout: that is a failure, never an empty translation.
    void engineAnsweringNothingFails_data()
    {
        QTest::addColumn<QByteArray>("ending");
        // The exit status is that of a success here, so only the empty output can give the failure
        // away.
        QTest::newRow("silent") << QByteArray("exit 0");
        // The shell's printf turns these into two line breaks: there is output, but no translation
        // in it.
        QTest::newRow("blank lines") << QByteArray("printf '\\n\\n'; exit 0");
        // 134 is 128 plus 6, the status a shell reports for a process ended by SIGABRT.
        QTest::newRow("aborted with a reason") << QByteArray("echo 'terminate called' >&2; exit 134");
    }
    void engineAnsweringNothingFails()
    {
        QFETCH(QByteArray, ending);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("apertium"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script answers "-l" with eng-spa, otherwise the translation would be refused for
        // want of a pair and never reach the ending under test. It reads its whole input before
        // ending, so that the failure comes from the missing answer and not from a pipe closed too
        // early.
        const QByteArray body
            = "#!/bin/sh\nif [ \"$1\" = -l ]; then echo eng-spa; exit 0; fi\ncat >/dev/null\n" + ending
            + "\n";
        QVERIFY(script.write(body) == body.size());
        // Closing writes out the buffered text. Linux also refuses to run a file that is still
        // open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        // No recogniser, and the script in place of the installed program.
        ApertiumTranslator translator({}, program);
        QVERIFY(!failureOf([&] { translator.translate("Hello", "en", "es", {}); }).isEmpty());
        // A batch must fail as well, rather than hand back empty answers for its requests.
        QVERIFY(!failureOf([&] {
            collectBatch(translator, { { "Hello", "0" }, { "Goodbye", "1" } }, "en", "es");
        }).isEmpty());
    }

    void missingProgramIsReportedNotCrashed()
    {
        ApertiumTranslator translator({}, QStringLiteral("/nonexistent/apertium"));
        // Without a program there is no list to judge by, so the status is unknown and not
        // unsupported.
        QCOMPARE(translator.status("en", "es"), LanguageAvailabilityStatus::unknown);
        QVERIFY(!failureOf([&] { translator.translate("Hello", "en", "es", {}); }).isEmpty());
    }
};
LIRABEL_TEST(ApertiumTranslatorTests);

// The installed pairs are listed once per process for a program file, since
// every start of the application asks: a stand-in apertium that counts its
// "-l" runs in a file beside it.
class ApertiumModeListTests : public QObject
{
    Q_OBJECT

    // Each slot's own folder, hence a program file of its own.
    std::unique_ptr<QTemporaryDir> folder;

    // The path stays the same within a slot, even when the script behind it is rewritten.
    QString program() const { return folder->filePath(QStringLiteral("apertium")); }
    // One line is added per run, so the line breaks give the count. No file yet means the program
    // has not been run.
    int listings() const
    {
        QFile runs(folder->filePath(QStringLiteral("runs")));
        return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
    }
    // Rewrites the stand-in: it lists modes after counting the run, and ends with exitCode.
    bool writeProgram(const QByteArray &modes, int exitCode = 0) const
    {
        QFile script(program());
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The modes become the format of a shell printf, which turns the "\n" written by the
        // callers into line breaks.
        const QByteArray body = "#!/bin/sh\necho run >> '" + folder->filePath(QStringLiteral("runs")).toUtf8()
            + "'\nprintf '" + modes + "'\nexit " + QByteArray::number(exitCode) + "\n";
        // The file is closed when the method returns, so it is complete before a test runs it.
        return script.write(body) == body.size() && script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

private slots:
    // Runs before each test slot. A new folder gives the program a new path, so a list kept by the
    // process for an earlier slot cannot answer for this one. The earlier folder is deleted by the
    // assignment.
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void theListIsReadOnceForAProgramFile()
    {
        QVERIFY(writeProgram("eng-spa\\nfr-es\\n"));
        const QStringList modes { "eng-spa", "fr-es" };
        // Three questions follow, one to the command and two to separate translators. A single run
        // shows that the list is kept for the process and not in an object.
        QCOMPARE(ApertiumCommand::installedModes(program()), modes);
        QCOMPARE(ApertiumTranslator({}, program()).installedModes(), modes);
        QCOMPARE(ApertiumTranslator({}, program()).status("en", "es"), LanguageAvailabilityStatus::installed);
        QCOMPARE(listings(), 1);
    }

    void aReplacedProgramIsAskedAgain()
    {
        QVERIFY(writeProgram("eng-spa\\n"));
        QCOMPARE(ApertiumCommand::installedModes(program()), QStringList { "eng-spa" });
        // A pair package installed since: the program file is another one.
        QVERIFY(writeProgram("eng-spa\\nspa-ita\\n"));
        // The path is the same as before, so the path alone cannot be what the kept list is looked
        // up by.
        QCOMPARE(ApertiumCommand::installedModes(program()), (QStringList { "eng-spa", "spa-ita" }));
        QCOMPARE(listings(), 2);
    }

    // A pair package installs its modes and nothing the program is made of:
    // the next question finds the pair, in a translator made before too.
    void aPairInstalledMeanwhileIsFoundAtTheNextQuestion()
    {
        const QString data = folder->filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/modes")));
        const QByteArray previous = qgetenv("APERTIUM_DATADIR");
        // qgetenv() gives an empty value both for an unset variable and for an empty one, so this
        // is asked separately to put the right state back.
        const bool hadPrevious = qEnvironmentVariableIsSet("APERTIUM_DATADIR");
        // The script inherits this variable and lists the folder it names.
        qputenv("APERTIUM_DATADIR", data.toUtf8());
        // A failing QVERIFY returns from the slot at once. The guard restores the variable on that
        // way out too, so later tests do not look in a deleted folder.
        const auto restore = qScopeGuard([&] {
            if (hadPrevious)
                qputenv("APERTIUM_DATADIR", previous);
            else
                qunsetenv("APERTIUM_DATADIR");
        });
        // The script looks at file names only, so the contents just have to be written in full:
        // "cat" and a line break, 4 bytes.
        const auto install = [&](const char *mode) {
            QFile file(data + QStringLiteral("/modes/") + QLatin1String(mode) + QStringLiteral(".mode"));
            return file.open(QIODevice::WriteOnly) && file.write("cat\n") == 4;
        };
        QVERIFY(install("eng-spa"));
        // It lists its modes as the apertium script does: the mode files of its data folder.
        QFile script(program());
        QVERIFY(script.open(QIODevice::WriteOnly));
        // "eng-spa.mode" is listed as "eng-spa". ls sorts the names, which fixes the order
        // compared below.
        const QByteArray body = "#!/bin/sh\necho run >> '" + folder->filePath(QStringLiteral("runs")).toUtf8()
            + "'\nls \"$APERTIUM_DATADIR/modes\" | sed -n 's/\\.mode$//p'\n";
        QVERIFY(script.write(body) == body.size());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        ApertiumTranslator translator({}, program());
        QCOMPARE(translator.installedModes(), QStringList { "eng-spa" });
        QCOMPARE(translator.status("en", "it"), LanguageAvailabilityStatus::unsupported);
        QCOMPARE(translator.status("en", "es"), LanguageAvailabilityStatus::installed);
        // Three questions so far, one run of the program.
        QCOMPARE(listings(), 1);

        // Only the modes folder changes: the script and the translator are the ones used before.
        // Italian can now be reached by eng-spa and then spa-ita.
        QVERIFY(install("spa-ita"));
        QCOMPARE(translator.status("en", "it"), LanguageAvailabilityStatus::installed);
        QCOMPARE(translator.installedModes(), (QStringList { "eng-spa", "spa-ita" }));
        // The new mode costs one more run, and the second question after it is answered from the
        // renewed list.
        QCOMPARE(listings(), 2);
    }

    void aFailedListingIsNotKept()
    {
        QVERIFY(writeProgram("", 1));
        // A program that exits with an error gives no list at all, which differs from an empty
        // one: the status below is unknown, not unsupported.
        QCOMPARE(ApertiumCommand::installedModes(program()), std::nullopt);
        QCOMPARE(ApertiumTranslator({}, program()).status("en", "es"), LanguageAvailabilityStatus::unknown);
        // Both questions ran the program. Had the failure been kept, one passing error would hide
        // the engine until the application restarts.
        QCOMPARE(listings(), 2);
    }
};
LIRABEL_TEST(ApertiumModeListTests);

class UnavailableTranslatorTests : public QObject
{
    Q_OBJECT
private slots:
    void everyPairIsUnsupportedAndEveryCallExplains()
    {
        UnavailableTranslator translator;
        QCOMPARE(translator.status("en", "es"), LanguageAvailabilityStatus::unsupported);
        const QString message = failureOf([&] { translator.translate("Hello", "en", "es", {}); });
        QVERIFY(message.contains("Apertium"));
        QCOMPARE(message, UnavailableTranslator::message());
        // A batch fails with the same message as a single call, here without a source language.
        QCOMPARE(failureOf([&] { collectBatch(translator, {{"a", "0"}}, {}, "es"); }), message);
    }
};
LIRABEL_TEST(UnavailableTranslatorTests);

class TranslationTaskRunnerTests : public QObject
{
    Q_OBJECT
private slots:
    void actionRunsOnSetReplaceAndInvalidateOnly()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        QList<TranslationConfiguration> runs;
        // The runs are counted right after each call, without waiting, so the action has to run
        // inside setConfiguration() and invalidate() themselves.
        TranslationTaskRunner runner(translator,
                                     [&](TranslationSession *session) { runs << session->configuration(); });
        runner.invalidate(); // nothing to run again
        QCOMPARE(runs.size(), 0);
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        QCOMPARE(runs.size(), 1);
        // An equal configuration changes nothing and must not start the work over.
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        QCOMPARE(runs.size(), 1);
        // The way to run again with the same configuration.
        runner.invalidate();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.last().target, QStringLiteral("es"));
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "de"});
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.last().target, QStringLiteral("de"));
        // Clearing the configuration ends the session without running the action.
        runner.setConfiguration(std::nullopt);
        QCOMPARE(runs.size(), 3);
        QVERIFY(!runner.currentSession());
    }

    void singleTranslationAnswersOnTheGuiThread()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        translator->setAnswer("Hello", "Hola");
        translator->setFailure("Boom", "Échec du moteur");
        QStringList results;
        // One session carries two separate translations, and the failure of one leaves the other's
        // answer alone.
        TranslationTaskRunner runner(translator, [&](TranslationSession *session) {
            for (const QString text : {"Hello", "Boom"})
                session->translate(
                    text,
                    [&](const QString &translation) {
                        // The callbacks run on the GUI thread, so they can add to the list without
                        // a lock.
                        QCOMPARE(QThread::currentThread(), qApp->thread());
                        results << "ok:" + translation;
                    },
                    [&](const QString &message) { results << "failed:" + message; });
        });
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        QTRY_COMPARE(results.size(), 2);
        // The two calls may finish in either order.
        results.sort();
        QCOMPARE(results, (QStringList{"failed:Échec du moteur", "ok:Hola"}));
    }

    void batchStreamsAnswersThenEndsOrFails()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        translator->setReversedOrder(true);
        translator->setFailure("c", "Coupé");
        QStringList events;
        // Captured by reference, so the second run reads whatever the list holds by then.
        QList<TranslationRequest> requests{{"a", "0"}, {"b", "1"}};
        TranslationTaskRunner runner(translator, [&](TranslationSession *session) {
            session->translateBatch(
                requests, [&](const TranslationResponse &r) { events << *r.clientIdentifier + "=" + r.targetText; },
                [&] { events << "end"; }, [&](const QString &message) { events << "failed:" + message; });
        });
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        QTRY_COMPARE(events, (QStringList{"1=es:b", "0=es:a", "end"}));

        events.clear();
        requests = {{"c", "2"}, {"a", "0"}}; // reversed: "a" answers, then "c" fails
        // The configuration has not changed, so setting it again would not run the action. This
        // does, with the new requests.
        runner.invalidate();
        // A batch ends either with "end" or with a failure, not both, and the answer given before
        // the failure is kept.
        QTRY_COMPARE(events, (QStringList{"0=es:a", "failed:Coupé"}));
    }

    void cancelledActionHearsNothingMore()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        // Keeps the answers back, so that both runs are still waiting when they are cancelled.
        translator->hold();
        int callbacks = 0;
        TranslationTaskRunner runner(translator, [&](TranslationSession *session) {
            session->translate("x", [&](const QString &) { ++callbacks; }, [&](const QString &) { ++callbacks; });
        });
        runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        // The call must have reached the translator before the run is cancelled, or there might be
        // no late answer to ignore.
        QTRY_COMPARE(translator->singleCalls().size(), 1);
        // The runner may delete the session when it starts the next one. The guarded pointer then
        // turns null, which counts as cancelled below.
        QPointer<TranslationSession> first = runner.currentSession();
        runner.invalidate(); // the first run is cancelled, a second one starts
        QVERIFY(first.isNull() || first->isCancelled());
        QTRY_COMPARE(translator->singleCalls().size(), 2);
        runner.setConfiguration(std::nullopt);
        translator->release();
        QVERIFY(drainWorkers()); // both cancelled runs' answers have come back
        QCOMPARE(callbacks, 0);
    }

    void destroyedRunnerDropsLateAnswers()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        // Declared outside the block: a late callback would still have a live counter to raise
        // after the runner is gone.
        int callbacks = 0;
        {
            TranslationTaskRunner runner(translator, [&](TranslationSession *session) {
                session->translate("x", [&](const QString &) { ++callbacks; }, [&](const QString &) { ++callbacks; });
            });
            runner.setConfiguration(TranslationConfiguration{std::nullopt, "es"});
        }
        QVERIFY(drainWorkers()); // the destroyed runner's answer has come back
        // Shows that the text was really sent, so the zero below means a dropped answer and not a
        // call that never happened.
        QCOMPARE(translator->singleCalls().size(), 1);
        QCOMPARE(callbacks, 0);
    }
};
LIRABEL_TEST(TranslationTaskRunnerTests);

#include "tst_OnDeviceTranslation.moc"
