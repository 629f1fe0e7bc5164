#include "LirabelPlatform/translation/ApertiumTranslator.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/translation/TranslationError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

namespace {
constexpr int startTimeoutMs = 10000;
constexpr qint64 runTimeoutMs = 120000; // a window of sentences takes well under a second
constexpr int pollMs = 50;

// Primary subtag and region of a code such as " pt_BR", "en-US" or "zh-Hans".
struct LanguageParts {
    QString primary;
    QString region;
};

LanguageParts languageParts(const QString &code)
{
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList pieces = normalized.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    LanguageParts parts;
    if (pieces.isEmpty())
        return parts;
    parts.primary = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (pieces[i].size() == 2 && pieces[i].front().isLetter())
            parts.region = pieces[i].toUpper();
    }
    return parts;
}

QString firstLine(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

ApertiumTranslator::ApertiumTranslator(LanguageRecognizer recognizer, QString program)
    : m_recognizer(std::move(recognizer)), m_program(std::move(program))
{
}

bool ApertiumTranslator::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("apertium")).isEmpty();
}

QString ApertiumTranslator::apertiumLanguage(const QString &code)
{
    static const QHash<QString, QString> names{
        {"fr", "fra"}, {"en", "eng"}, {"es", "spa"}, {"it", "ita"}, {"de", "deu"}, {"pt", "por"},
        {"pl", "pol"}, {"nl", "nld"}, {"cs", "ces"}, {"sv", "swe"}, {"da", "dan"}, {"fi", "fin"},
        {"el", "ell"}, {"hu", "hun"}, {"ro", "ron"}, {"sk", "slk"}, {"sl", "slv"}, {"hr", "hbs"},
        {"bg", "bul"}, {"zh", "zho"}, {"ja", "jpn"}, {"ko", "kor"}, {"ru", "rus"}, {"ca", "cat"},
        {"eu", "eus"}, {"gl", "glg"}, {"oc", "oci"}, {"nb", "nob"}, {"nn", "nno"}, {"uk", "ukr"},
        {"be", "bel"}, {"mt", "mlt"}, {"cy", "cym"}, {"ga", "gle"}, {"br", "bre"}, {"is", "isl"},
        {"sr", "hbs"}, {"bs", "hbs"}, {"mk", "mkd"}, {"eo", "epo"}, {"an", "arg"}, {"ast", "ast"},
    };
    const QString primary = languageParts(code).primary;
    if (primary.size() == 3 && names.key(primary).size() > 0)
        return primary; // already an Apertium name
    return names.value(primary);
}

bool ApertiumTranslator::readModes()
{
    std::lock_guard lock(m_modesMutex);
    if (m_modesRead)
        return m_modesReadable;
    m_modesRead = true;
    QProcess process;
    process.start(m_program, {QStringLiteral("-l")});
    if (!process.waitForStarted(startTimeoutMs) || !process.waitForFinished(startTimeoutMs)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    static const QRegularExpression modeLine(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*([a-z]{2,3}(?:_\\w+)?-[a-z]{2,3}(?:_\\w+)?)\\s*")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto match = modeLine.match(line);
        if (match.hasMatch())
            m_modes << match.captured(1);
    }
    m_modesReadable = true;
    return true;
}

QStringList ApertiumTranslator::installedModes()
{
    readModes();
    std::lock_guard lock(m_modesMutex);
    return m_modes;
}

QString ApertiumTranslator::modeFor(const QString &sourceLanguage, const QString &target)
{
    const QString from = sourceLanguage;
    const QString to = apertiumLanguage(target);
    if (from.isEmpty() || to.isEmpty())
        return {};
    const QStringList modes = installedModes();
    const QString region = languageParts(target).region;
    const QString plain = from + QLatin1Char('-') + to;
    // The regional variant of the target first ("spa-eng_US" for "en-US"), then the plain pair.
    if (!region.isEmpty() && modes.contains(plain + QLatin1Char('_') + region))
        return plain + QLatin1Char('_') + region;
    if (modes.contains(plain))
        return plain;
    for (const QString &mode : modes) {
        if (mode.startsWith(plain + QLatin1Char('_')))
            return mode;
    }
    return {};
}

LanguageAvailabilityStatus ApertiumTranslator::status(const QString &source, const QString &target)
{
    if (!readModes())
        return LanguageAvailabilityStatus::unknown;
    return modeFor(apertiumLanguage(source), target).isEmpty() ? LanguageAvailabilityStatus::unsupported
                                                               : LanguageAvailabilityStatus::installed;
}

ApertiumTranslator::Route ApertiumTranslator::routeFor(const QString &text, const QString &source,
                                                        const QString &target)
{
    const QString to = apertiumLanguage(target);
    if (to.isEmpty())
        throw TranslationError(L10n::string(QStringLiteral("Paire de langues non prise en charge")));
    if (!readModes())
        throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas pu lister ses paires de langues.")));

    QString from = apertiumLanguage(source);
    if (from.isEmpty() && source.trimmed().isEmpty() && m_recognizer)
        from = apertiumLanguage(m_recognizer(text));
    if (from.isEmpty()) {
        // Not recognised: a single installed pair into the target is the only guess worth making.
        QStringList sources;
        for (const QString &mode : installedModes()) {
            const QString modeTarget = mode.section(QLatin1Char('-'), 1).section(QLatin1Char('_'), 0, 0);
            const QString modeSource = mode.section(QLatin1Char('-'), 0, 0);
            if (modeTarget == to && !sources.contains(modeSource))
                sources << modeSource;
        }
        if (sources.size() != 1)
            throw TranslationError(L10n::string(QStringLiteral("La langue de ce passage n'a pas été reconnue.")));
        from = sources.first();
    }
    if (from == to)
        return Route{QString(), true};
    const QString mode = modeFor(from, target);
    if (mode.isEmpty())
        throw TranslationError(L10n::string(QStringLiteral("Paire de langues non prise en charge")));
    return Route{mode, false};
}

QString ApertiumTranslator::run(const QString &mode, const QString &input, std::stop_token token)
{
    throwIfCancelled(token);
    QProcess process;
    // "-u" drops the marks Apertium puts on unknown words; the text goes on stdin.
    process.start(m_program, {QStringLiteral("-u"), mode});
    if (!process.waitForStarted(startTimeoutMs))
        throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas pu être lancé.")));
    process.write(input.toUtf8());
    process.closeWriteChannel();

    QElapsedTimer elapsed;
    elapsed.start();
    while (!process.waitForFinished(pollMs)) {
        const bool stopped = token.stop_requested();
        if (stopped || elapsed.hasExpired(runTimeoutMs) || process.state() == QProcess::NotRunning) {
            if (process.state() == QProcess::NotRunning)
                break;
            process.kill();
            process.waitForFinished(1000);
            if (stopped)
                throw OperationCancelled{};
            throw TranslationError(L10n::string(QStringLiteral("Apertium n'a pas répondu à temps.")));
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString reason = firstLine(process.readAllStandardError());
        throw TranslationError(L10n::string(QStringLiteral("La traduction par Apertium a échoué : %1$@"),
                                            reason.isEmpty() ? QString::number(process.exitCode()) : reason));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString ApertiumTranslator::translate(const QString &text, const QString &source, const QString &target,
                                      std::stop_token token)
{
    throwIfCancelled(token);
    const Route route = routeFor(text, source, target);
    if (route.keepText)
        return text.trimmed();
    return run(route.mode, text, token).trimmed();
}

void ApertiumTranslator::translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                                        const QString &target, const ResponseHandler &onResponse,
                                        std::stop_token token)
{
    throwIfCancelled(token);
    // Requests grouped by the mode that translates them, in first-seen order.
    std::map<QString, QList<qsizetype>> groups;
    QStringList order;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const TranslationRequest &request = requests[i];
        if (request.sourceText.trimmed().isEmpty()) {
            onResponse({request.sourceText, QString(), request.clientIdentifier});
            continue;
        }
        const Route route = routeFor(request.sourceText, source, target);
        if (route.keepText) {
            onResponse({request.sourceText, request.sourceText.trimmed(), request.clientIdentifier});
            continue;
        }
        if (!groups.count(route.mode))
            order << route.mode;
        groups[route.mode].append(i);
    }

    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blankLine(QStringLiteral("\\n[^\\S\\n]*\\n\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &mode : order) {
        const QList<qsizetype> &indices = groups[mode];
        // One process per group: the texts as paragraphs, which Apertium keeps apart.
        QStringList paragraphs;
        for (qsizetype index : indices)
            paragraphs << requests[index].sourceText.trimmed().replace(lineBreaks, QStringLiteral(" "));
        const QStringList answers =
            run(mode, paragraphs.join(QStringLiteral("\n\n")), token).trimmed().split(blankLine);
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
            onResponse({request.sourceText, run(mode, request.sourceText, token).trimmed(),
                        request.clientIdentifier});
        }
    }
}
