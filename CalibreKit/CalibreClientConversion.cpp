// Server-side conversion: book data, jobs, status polling.
#include "CalibreKit/CalibreClient.h"

#include "CalibreKit/ClientSupport.h"
#include "CalibreKit/ConversionStage.h"
#include "CalibreKit/WireFields.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace CalibreKit {

namespace {

// Sleeps for duration unless stop is requested first; then throws.
void sleepUnlessStopped(std::chrono::milliseconds duration, const std::stop_token &stop)
{
    // Nothing else shares this mutex or notifies the condition variable. They exist because the
    // wait that listens to a stop token needs them.
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a spurious wake-up goes back to waiting; only the
    // timeout or a stop request ends the wait. Both give the same return value, hence the separate
    // check that follows.
    wakeUp.wait_for(lock, stop, duration, [] { return false; });
    throwIfCancelled(stop);
}

// Turns 0.42 into 42 and caps 1.2 at 100. NaN has to be caught first, because std::clamp would let
// it through; infinities also give 0.
double percentOf(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    return std::clamp(fraction * 100.0, 0.0, 100.0);
}

} // namespace

// Supplies the format lists that convert() checks before it starts a job. The path used in
// messages leaves out the book id, which is only in the URL. The library goes to makeURL as its
// last argument, not as a path segment.
ConversionData CalibreClient::conversionData(qint64 bookID, const std::optional<QString> &libraryID,
                                             std::stop_token stop) const
{
    const QString path = QStringLiteral("/conversion/book-data");
    const QUrl url = ClientSupport::makeURL(
        m_server, {QStringLiteral("conversion"), QStringLiteral("book-data"), QString::number(bookID)}, {}, libraryID);
    const QByteArray body = exchange(HTTPRequest{QStringLiteral("GET"), url, {}, std::nullopt}, stop).body;
    const QJsonObject object = ClientSupport::parseObject(body, describe(path));
    return ClientSupport::decode(describe(path), [&] { return ConversionData::fromJson(object); });
}

// Queues the job and returns its id, which conversionStatus() and abortConversion() take. The
// input format is sent in upper case and the output format in lower case: "azw3" and "EPUB" become
// "AZW3" and "epub".
qint64 CalibreClient::startConversion(qint64 bookID, const QString &inputFormat, const QString &outputFormat,
                                      const QMap<QString, JSONValue> &options,
                                      const std::optional<QString> &libraryID, std::stop_token stop) const
{
    QJsonObject optionObject;
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        optionObject.insert(it.key(), it.value().toJson());
    const QJsonObject request{{QStringLiteral("input_fmt"), inputFormat.toUpper()},
                              {QStringLiteral("output_fmt"), outputFormat.toLower()},
                              {QStringLiteral("options"), optionObject}};
    const QString path = QStringLiteral("/conversion/start/") + QString::number(bookID);
    const QUrl url = ClientSupport::makeURL(m_server, ClientSupport::segmentsOf(path), {}, libraryID);
    const QByteArray body =
        exchange(HTTPRequest{QStringLiteral("POST"), url, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                             QJsonDocument(request).toJson(QJsonDocument::Compact)},
                 stop)
            .body;
    // The answer is a bare JSON number; Qt parses documents, so wrap it.
    QJsonParseError error;
    // The body 42 becomes [42]. An empty body becomes [], which parses without error and is
    // refused below for its size, as is a body such as 1,2, which gives two elements.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError)
        throw CalibreError::decoding(
            L10n::string(QStringLiteral("%1$@ : %2$@"), describe(path), ClientSupport::parseFailure(error)));
    const QJsonArray array = document.array();
    const auto jobID = array.size() == 1 ? Wire::integerValue(array.at(0)) : std::nullopt;
    // Covers both a wrong number of elements and a single element that integerValue does not
    // accept.
    if (!jobID)
        throw CalibreError::decoding(
            L10n::string(QStringLiteral("%1$@ : nombre entier attendu"), describe(path)));
    return *jobID;
}

// One route both polls and aborts: the abort_job parameter is the only difference between the two
// requests. The POST carries no body. The decoded payload is then turned by fromPayload into the
// running, succeeded or failed state that pollConversion() tells apart.
ConversionProgress CalibreClient::conversionStatus(qint64 jobID, bool abort, const std::optional<QString> &libraryID,
                                                   std::stop_token stop) const
{
    const QString path = QStringLiteral("/conversion/status/") + QString::number(jobID);
    QList<QueryItem> items;
    if (abort)
        items.append({QStringLiteral("abort_job"), QStringLiteral("1")});
    const QUrl url = ClientSupport::makeURL(m_server, ClientSupport::segmentsOf(path), items, libraryID);
    const QByteArray body = exchange(HTTPRequest{QStringLiteral("POST"), url, {}, std::nullopt}, stop).body;
    const QJsonObject object = ClientSupport::parseObject(body, describe(path));
    return ConversionProgress::fromPayload(
        ClientSupport::decode(describe(path), [&] { return ConversionStatusPayload::fromJson(object); }));
}

// A best effort: it is called while a cancellation is already being handled, so its own failure
// must not replace that exception. As the method is noexcept, anything that escaped would end the
// program.
void CalibreClient::abortConversion(qint64 jobID, const std::optional<QString> &libraryID) const noexcept
{
    try {
        // Uses a fresh token, which can never be stopped. The caller's token has normally been
        // triggered by now and would cancel the abort request too.
        conversionStatus(jobID, true, libraryID, std::stop_token{});
    } catch (...) {
    }
}

// Picks the first format of a fixed preference list that the book offers. For an epub output,
// {pdf, mobi} gives MOBI, because MOBI comes before PDF in the list. A match is returned in the
// upper case of the list.
std::optional<QString> CalibreClient::pickInputFormat(const QStringList &available, const QString &outputFormat)
{
    // EPUB is not in this list, so for an epub output it can only be chosen by the fallback at the
    // end, when it is the first available format.
    static const QStringList forEpub{QStringLiteral("AZW3"), QStringLiteral("MOBI"), QStringLiteral("AZW"),
                                     QStringLiteral("PRC"),  QStringLiteral("FB2"),  QStringLiteral("LIT"),
                                     QStringLiteral("HTMLZ"), QStringLiteral("RTF"), QStringLiteral("DOCX"),
                                     QStringLiteral("ODT"),  QStringLiteral("TXT"),  QStringLiteral("PDF")};
    static const QStringList forOthers{QStringLiteral("EPUB"), QStringLiteral("AZW3"), QStringLiteral("MOBI"),
                                       QStringLiteral("HTMLZ"), QStringLiteral("DOCX"), QStringLiteral("ODT"),
                                       QStringLiteral("RTF"),  QStringLiteral("TXT"),  QStringLiteral("PDF")};
    const QStringList &priority = outputFormat.toLower() == u"epub" ? forEpub : forOthers;
    // Upper-casing the offered names makes the comparison with the lists independent of case.
    QSet<QString> offered;
    for (const QString &format : available)
        offered.insert(format.toUpper());
    for (const QString &format : priority) {
        if (offered.contains(format))
            return format;
    }
    // Reached when no offered format is in the list. The first one is then returned with its own
    // spelling; nullopt means that nothing was offered at all.
    if (available.isEmpty())
        return std::nullopt;
    return available.front();
}

// Runs the whole conversion in order: read the format lists, check or choose the formats, start
// the job, poll it to its end. Returns the format that the finished job reports.
QString CalibreClient::convert(qint64 bookID, const std::optional<QString> &inputFormat, const QString &outputFormat,
                               const QMap<QString, JSONValue> &options, const std::optional<QString> &libraryID,
                               const ProgressCallback &progress, std::stop_token stop) const
{
    const ConversionData data = conversionData(bookID, libraryID, stop);
    // Both formats are checked before startConversion(), so a refused format leaves no job on the
    // server. The comparison is case-sensitive, hence the lower case for outputs and the upper
    // case for inputs.
    if (!data.outputFormats.contains(outputFormat.toLower()))
        throw CalibreError::unsupportedOutputFormat(outputFormat);
    QString source;
    if (inputFormat) {
        if (!data.inputFormats.contains(inputFormat->toUpper()))
            throw CalibreError::unsupportedInputFormat(*inputFormat);
        source = *inputFormat;
    } else {
        const auto picked = pickInputFormat(data.inputFormats, outputFormat);
        if (!picked)
            throw CalibreError::unsupportedInputFormat(L10n::string(QStringLiteral("aucun format source exploitable")));
        source = *picked;
    }
    const qint64 jobID = startConversion(bookID, source, outputFormat, options, libraryID, stop);
    // The try block starts after the job exists: a cancellation before this point has nothing to
    // abort. Only OperationCancelled triggers the abort; other exceptions pass through unchanged.
    try {
        return pollConversion(jobID, libraryID, progress, stop);
    } catch (const OperationCancelled &) {
        // Whenever the caller gives up, the job would run on for nothing.
        abortConversion(jobID, libraryID);
        throw;
    }
}

// Polls until the job leaves the running state, waiting longer each time. With a first wait of 1 s
// and a longest of 5 s, the waits are 1, 2, 4, 5, 5 seconds. Cancellation leaves as
// OperationCancelled, which convert() relies on to abort the job.
QString CalibreClient::pollConversion(qint64 jobID, const std::optional<QString> &libraryID,
    const ProgressCallback &progress, std::stop_token stop) const
{
    throwIfCancelled(stop);
    std::chrono::milliseconds wait = m_polling.first;
    const std::chrono::milliseconds longestWait = m_polling.longest;
    for (;;) {
        // The wait comes before the request, so even the first poll happens only after
        // m_polling.first.
        sleepUnlessStopped(wait, stop);
        const ConversionProgress status = conversionStatus(jobID, false, libraryID, stop);
        if (const auto *running = std::get_if<ConversionProgress::Running>(&status.state)) {
            // calibre-server reports a fraction; the callback takes a percentage.
            if (progress)
                progress(percentOf(running->percent), ConversionStage::describe(running->message));
            // Notices a stop requested during the request or by the progress callback itself.
            throwIfCancelled(stop);
            wait = std::min(wait * 2, longestWait);
            continue;
        }
        if (const auto *done = std::get_if<ConversionProgress::Succeeded>(&status.state)) {
            if (progress)
                progress(100.0, L10n::string(QStringLiteral("Terminé")));
            // Stop is not checked again here, so a stop requested in the last callback does not
            // throw away a finished conversion.
            return done->format;
        }
        // Failed is the state left once the other two are ruled out; std::get would throw if the
        // variant held anything else.
        const auto &failed = std::get<ConversionProgress::Failed>(status.state);
        if (failed.wasAborted)
            throw CalibreError::conversionAborted();
        throw CalibreError::conversionFailed(failed.log, failed.traceback);
    }
}

// Sends no request when the book already has a readable format: the first one is returned and
// outputFormat is not consulted.
QString CalibreClient::convertIfNeeded(const CalibreBook &book, const QString &outputFormat,
                                       const std::optional<QString> &libraryID, const ProgressCallback &progress,
                                       std::stop_token stop) const
{
    const QStringList readable = book.readableFormats();
    if (!readable.isEmpty())
        return readable.front();
    // A book without files is refused here, before any request is sent.
    if (book.formats.isEmpty())
        throw CalibreError::unsupportedInputFormat(L10n::string(QStringLiteral("le livre n'a aucun fichier")));
    // Passing nullopt as the input format leaves the choice to pickInputFormat().
    return convert(book.id, std::nullopt, outputFormat, {}, libraryID, progress, stop);
}

} // namespace CalibreKit
