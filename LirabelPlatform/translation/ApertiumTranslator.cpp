/*
 * Translates text by running the apertium program as a child process, once per mode of the route,
 * with the text on its standard input and the answer on its standard output. A request first
 * refreshes the list of installed modes, then settles the source language and the route, then runs
 * the modes one after another while watching for cancellation. Batches share one run between texts
 * that take the same route. The modes and the routes built from them are shared state under
 * m_modesMutex. Failures surface as TranslationError and a requested stop as OperationCancelled,
 * so callers must expect both.
 */
#include "LirabelPlatform/translation/ApertiumTranslator.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/language/LanguageNames.h"
#include "LirabelPlatform/translation/ApertiumCommand.h"
#include "LirabelPlatform/translation/ApertiumPackages.h"
#include "LirabelPlatform/translation/TranslationError.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

namespace {
constexpr int startTimeoutMs = 10000;
constexpr qint64 runTimeoutMs = 120000; // a window of sentences takes well under a second
// Also about how long a cancellation can go unnoticed while the program runs.
constexpr int pollMs = 50;

QString firstLine(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes).trimmed();
    // Trimming first skips leading blank lines, which would otherwise make the first line empty.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// No installed pair, direct or chained, serves the languages: say which
// pair is missing and what to install.
[[noreturn]] void throwNoPair(const QString &from, const QString &to, const ApertiumRoutes &installed)
{
    throw TranslationError(ApertiumTranslator::missingPairMessage(from, to, installed));
}

} // namespace

ApertiumTranslator::ApertiumTranslator(LanguageRecognizer recognizer, QString program)
    : m_recognizer(std::move(recognizer)), m_program(std::move(program))
{
}

QString ApertiumTranslator::missingPairMessage(
    const QString &source, const QString &target, const ApertiumRoutes &installed)
{
    // Accepts language codes and Apertium names alike, since routeFor() passes one or the other
    // depending on where it gives up.
    const QString from = ApertiumRoutes::apertiumLanguage(source);
    const QString to = ApertiumRoutes::apertiumLanguage(target);
    if (from.isEmpty() || to.isEmpty())
        return UnavailableTranslator::message();
    const auto name = [](const QString &apertiumName) {
        const QString code = ApertiumRoutes::isoLanguage(apertiumName);
        // "fra" becomes "fr" and then its name in French, the language of these messages; without
        // a known name the code itself is shown.
        return LanguageNames::languageName(code, QStringLiteral("fr")).value_or(code);
    };
    const std::optional<ApertiumPackages::Advice> advice = ApertiumPackages::advice(from, to, installed);
    if (!advice)
        return L10n::string(
            QStringLiteral(
                "Traduction sur l'appareil indisponible (%1$@ → %2$@) : Debian ne fournit aucune paire "
                "Apertium qui relie ces langues, même en passant par une troisième. Cherche la paire "
                "%3$@-%4$@ sur apertium.org."),
            name(from), name(to), from, to);
    const QStringList &packages = advice->packages;
    if (advice->through.isEmpty())
        return L10n::string(
            QStringLiteral("Traduction sur l'appareil indisponible (%1$@ → %2$@) : aucune paire "
                           "Apertium installée ne relie ces langues. Installe le paquet %3$@."),
            name(from), name(to), packages.first());
    // A third language with a single package means that the other leg is already installed.
    if (packages.size() == 1)
        return L10n::string(
            QStringLiteral("Traduction sur l'appareil indisponible (%1$@ → %2$@) : aucune paire Apertium "
                           "installée ne relie ces langues. Installe le paquet %3$@ : avec la paire déjà "
                           "installée, il les relie en passant par une troisième (%4$@)."),
            name(from), name(to), packages.first(), name(advice->through));
    // Two packages are left, listed in the order the text would pass through them.
    return L10n::string(
        QStringLiteral(
            "Traduction sur l'appareil indisponible (%1$@ → %2$@) : aucune paire Apertium installée "
            "ne relie ces langues. Installe les paquets %3$@ et %4$@ : ensemble, ils les relient en "
            "passant par une troisième (%5$@)."),
        name(from), name(to), packages.first(), packages.last(), name(advice->through));
}

QString ApertiumTranslator::unsupportedMessage(const QString &source, const QString &target) const
{
    // Asked on the GUI thread: the first reading of the modes may hold the
    // lock while "apertium -l" runs, and the advice then counts no pair.
    std::unique_lock lock(m_modesMutex, std::try_to_lock);
    return missingPairMessage(source, target, lock.owns_lock() ? m_routes : ApertiumRoutes());
}

bool ApertiumTranslator::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("apertium")).isEmpty();
}

QString ApertiumTranslator::apertiumLanguage(const QString &code)
{
    return ApertiumRoutes::apertiumLanguage(code);
}

bool ApertiumTranslator::readModes()
{
    // Asked each time: a pair installed while Lirabel runs is found at the
    // next translation (the list itself is read again only then).
    std::lock_guard lock(m_modesMutex);
    // The lock is held even while the program runs, so other users of the routes wait for it. On
    // failure, the modes and routes read earlier stay in place.
    const std::optional<QStringList> modes = ApertiumCommand::installedModes(m_program);
    if (!modes)
        return false;
    if (*modes != m_modes) {
        m_modes = *modes;
        m_routes = ApertiumRoutes(m_modes);
    }
    return true;
}

QStringList ApertiumTranslator::installedModes()
{
    // The result is ignored: if the listing fails, the last known modes are returned, or none if
    // no reading has succeeded. readModes() takes and releases the mutex itself, so it has to come
    // before the lock below.
    readModes();
    std::lock_guard lock(m_modesMutex);
    return m_modes;
}

QStringList ApertiumTranslator::routeModes(const QString &from, const QString &target)
{
    readModes();
    std::lock_guard lock(m_modesMutex);
    return m_routes.route(from, target);
}

LanguageAvailabilityStatus ApertiumTranslator::status(const QString &source, const QString &target)
{
    // A failed listing says nothing about the pair, so it is reported as unknown rather than
    // unsupported.
    if (!readModes())
        return LanguageAvailabilityStatus::unknown;
    return routeModes(apertiumLanguage(source), target).isEmpty() ? LanguageAvailabilityStatus::unsupported
                                                                   : LanguageAvailabilityStatus::installed;
}

ApertiumTranslator::Route ApertiumTranslator::routeFor(const QString &text, const QString &source,
                                                        const QString &target)
{
    const QString to = apertiumLanguage(target);
    // Checked before the modes are read, because no installed pair could help a target that has no
    // Apertium name.
    if (to.isEmpty())
        throwNoPair(source, target, ApertiumRoutes());
    if (!readModes())
        throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas pu lister ses paires de langues.")));

    QString from = apertiumLanguage(source);
    // The recognizer is asked only when the source is blank. A source that is given but has no
    // Apertium name goes straight to the guess below.
    if (from.isEmpty() && source.trimmed().isEmpty() && m_recognizer)
        from = apertiumLanguage(m_recognizer(text));
    if (from.isEmpty()) {
        // Not recognised: a single language with a route into the target is the only guess worth making.
        QStringList sources;
        {
            // The inner scope releases the mutex before routeModes() needs it further down.
            std::lock_guard lock(m_modesMutex);
            sources = m_routes.sourcesInto(target);
        }
        // With only "eng-spa" installed and target "es", "eng" is assumed. Adding "fra-spa" makes
        // two candidates, and the passage is refused rather than translated from the wrong
        // language.
        if (sources.size() != 1)
            throw TranslationError(L10n::string(QStringLiteral("La langue de ce passage n'a pas été reconnue.")));
        from = sources.first();
    }
    // Regions are ignored here, so "en-US" to "en-GB" keeps the text. This must come before the
    // route search, which finds no modes between equal languages and would end in the missing-pair
    // error.
    if (from == to)
        return Route{{}, true};
    const QStringList modes = routeModes(from, target);
    if (modes.isEmpty()) {
        std::lock_guard lock(m_modesMutex);
        // Uses the resolved from, as source may be blank. The message reads m_routes, so the lock
        // covers its making and is released as the exception leaves the block.
        throwNoPair(from, to, m_routes);
    }
    return Route{modes, false};
}

QString ApertiumTranslator::batchLanguage(const QList<TranslationRequest> &requests) const
{
    // A batch is one passage (a page, the sentences being heard): recognised
    // as a whole, since a short sentence alone is too little to go on and one
    // unrecognised row would otherwise fail the whole batch.
    if (!m_recognizer)
        return QString();
    QStringList texts;
    for (const TranslationRequest &request : requests)
        texts << request.sourceText;
    const QString language = m_recognizer(texts.join(QLatin1Char('\n')));
    // Returns the code as recognised, not its Apertium name. When it has none, the empty result
    // makes routeFor() recognise each text by itself.
    return apertiumLanguage(language).isEmpty() ? QString() : language;
}

QString ApertiumTranslator::runRoute(const QStringList &modes, const QString &input, std::stop_token token)
{
    // A chained route hands the first pair's output to the second.
    QString text = input;
    // run() checks the token before it starts a process, so a stop between two modes prevents the
    // second one from being launched.
    for (const QString &mode : modes)
        text = run(mode, text, token);
    return text;
}

QString ApertiumTranslator::run(const QString &mode, const QString &input, std::stop_token token)
{
    throwIfCancelled(token);
    QProcess process;
    // "-u" drops the marks Apertium puts on unknown words; the text goes on stdin.
    ApertiumCommand::startInKnownLocale(process, m_program, { QStringLiteral("-u"), mode });
    if (!process.waitForStarted(startTimeoutMs))
        throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas pu être lancé.")));
    process.write(input.toUtf8());
    // Marks the end of the input once everything is written. Without it, a program that reads its
    // input to the end would keep waiting for more, until the time limit kills it.
    process.closeWriteChannel();

    QElapsedTimer elapsed;
    elapsed.start();
    // waitForFinished() returns false when the interval runs out but also when the process has
    // already ended, which is why the loop looks at the state as well.
    while (!process.waitForFinished(pollMs)) {
        const bool stopped = token.stop_requested();
        if (stopped || elapsed.hasExpired(runTimeoutMs) || process.state() == QProcess::NotRunning) {
            // A process that has ended is judged by its exit status and output below, even if a
            // stop was requested or the time ran out meanwhile.
            if (process.state() == QProcess::NotRunning)
                break;
            process.kill();
            process.waitForFinished(1000);
            // Cancellation is tested before the timeout is reported, so a run that is both stopped
            // and late counts as cancelled.
            if (stopped)
                throw OperationCancelled{};
            throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas répondu à temps.")));
        }
    }
    // exitCode() means something only after a normal exit, so a crash is tested first. The message
    // quotes the first line of the error output, or the exit code if there is none.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString reason = firstLine(process.readAllStandardError());
        throw TranslationError(L10n::string(QStringLiteral("La traduction par Apertium a échoué : %1$@"),
                                            reason.isEmpty() ? QString::number(process.exitCode()) : reason));
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // A stage of the pipeline that dies leaves the others to exit cleanly with
    // nothing: text in and nothing out is a failure, never an empty translation.
    if (output.trimmed().isEmpty() && !input.trimmed().isEmpty()) {
        // The exit code is zero at this point and explains nothing, so silence on the error output
        // leads to a general message instead.
        const QString reason = firstLine(process.readAllStandardError());
        throw TranslationError(reason.isEmpty()
                ? L10n::string(QStringLiteral("Apertium n'a rien renvoyé pour ce texte."))
                : L10n::string(QStringLiteral("La traduction par Apertium a échoué : %1$@"), reason));
    }
    return output;
}

QString ApertiumTranslator::translate(const QString &text, const QString &source, const QString &target,
                                      std::stop_token token)
{
    throwIfCancelled(token);
    const Route route = routeFor(text, source, target);
    // Same language on both sides: no process is started, and the text comes back trimmed, as a
    // translation would.
    if (route.keepText)
        return text.trimmed();
    return runRoute(route.modes, text, token).trimmed();
}

void ApertiumTranslator::translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                                        const QString &target, const ResponseHandler &onResponse,
                                        std::stop_token token)
{
    throwIfCancelled(token);
    // May still be blank after this; routeFor() then settles the language text by text.
    const QString batchSource = source.trimmed().isEmpty() ? batchLanguage(requests) : source;
    // Requests grouped by the route that translates them, in first-seen order.
    std::map<QStringList, QList<qsizetype>> groups;
    // The map sorts its keys by mode names, so this list is what remembers which route came first.
    QList<QStringList> order;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const TranslationRequest &request = requests[i];
        if (request.sourceText.trimmed().isEmpty()) {
            // Blank texts are answered at once with an empty translation and need no route.
            // Together with the texts kept as they are, they can be answered ahead of earlier
            // requests, so responses are matched by clientIdentifier and not by order.
            onResponse({request.sourceText, QString(), request.clientIdentifier});
            continue;
        }
        // An exception here ends the batch before any process has translated a group, though the
        // answers given above in this loop have already been delivered.
        const Route route = routeFor(request.sourceText, batchSource, target);
        if (route.keepText) {
            onResponse({request.sourceText, request.sourceText.trimmed(), request.clientIdentifier});
            continue;
        }
        if (!groups.count(route.modes))
            order << route.modes;
        groups[route.modes].append(i);
    }

    // Folds the line breaks inside a text into one space, so "One\n\nTwo" goes out as "One Two"
    // and cannot be taken for two paragraphs when the answer is split.
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Takes a whole run of blank lines as one separator, even when they hold spaces: "A\n \n\nB"
    // splits into "A" and "B" with no empty piece between them.
    static const QRegularExpression blankLine(QStringLiteral("\\n[^\\S\\n]*\\n\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (const QStringList &modes : order) {
        const QList<qsizetype> &indices = groups[modes];
        // One process per group: the texts as paragraphs, which Apertium keeps apart.
        QStringList paragraphs;
        for (qsizetype index : indices)
            paragraphs << requests[index].sourceText.trimmed().replace(lineBreaks, QStringLiteral(" "));
        const QStringList answers =
            runRoute(modes, paragraphs.join(QStringLiteral("\n\n")), token).trimmed().split(blankLine);
        // Answers are paired with requests by position alone, so the counts must agree. Three
        // texts that come back as two paragraphs could not be attributed, and the whole group goes
        // to the loop below.
        if (answers.size() == indices.size()) {
            for (qsizetype k = 0; k < indices.size(); ++k) {
                const TranslationRequest &request = requests[indices[k]];
                onResponse({request.sourceText, answers[k].trimmed(), request.clientIdentifier});
            }
            continue;
        }
        // The paragraphs did not come back one for one: translate them one by one.
        for (qsizetype index : indices) {
            const TranslationRequest &request = requests[index];
            // Sends the original text with its line breaks, as there is no paragraph to keep whole
            // here. The cost is a separate process for each text and each mode of the route.
            onResponse({request.sourceText, runRoute(modes, request.sourceText, token).trimmed(),
                        request.clientIdentifier});
        }
    }
}
