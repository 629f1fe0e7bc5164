/*
 * Turns a source's pending texts into one batch for the on-device translator and routes each
 * answer back by its id. pendingChanged decides what becomes of the runner's configuration; the
 * texts themselves are read in translatePending, once the runner hands over a session. The request
 * id read there stamps the whole batch and goes back to the source with each answer, the end or
 * the failure.
 */
#include "LirabelUI/translation/NarrationTranslationDriver.h"

#include <QRegularExpression>

#include <limits>

NarrationTranslationDriver::NarrationTranslationDriver(PendingTranslationSource *source,
                                                       std::shared_ptr<OnDeviceTranslator> translator,
                                                       QObject *parent)
    : QObject(parent),
      m_source(source),
      m_runner(std::move(translator), [this](TranslationSession *session) { translatePending(session); }, this)
{
}

std::optional<int> NarrationTranslationDriver::parseIdentifier(const std::optional<QString> &identifier)
{
    // The pattern comes first because toLongLong also accepts surrounding spaces: "+7" gives 7,
    // while " 7" and "7a" give nothing.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!identifier || !decimal.match(*identifier).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = identifier->toLongLong(&ok);
    // Parsing in 64 bits lets a value outside int be refused instead of wrapped: 3000000000 parses
    // but exceeds 2147483647. Digits too many even for qlonglong leave ok false.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

void NarrationTranslationDriver::pendingChanged()
{
    QList<int> ids;
    for (const PendingTranslation &request : m_source->pendingTranslations())
        ids << request.id;
    // The last list is unset before the first call, so even an empty first list gets past this
    // test and clears the configuration.
    if (m_lastIDs && *m_lastIDs == ids)
        return;
    m_lastIDs = ids;

    // A configuration made for another target is replaced, never re-run, so
    // no answer is produced for a language the texts no longer go to.
    const QString target = m_source->translationTarget();
    const std::optional<QString> source = m_source->translationSource();
    // With the language pair unchanged, going from ids 1, 2 to 2, 3 keeps the configuration and
    // just invalidates it.
    if (ids.isEmpty())
        m_runner.setConfiguration(std::nullopt);
    else if (!m_runner.configuration() || m_runner.configuration()->target != target
             || m_runner.configuration()->source != source)
        m_runner.setConfiguration(TranslationConfiguration{source, target});
    else
        m_runner.invalidate();
}

void NarrationTranslationDriver::translatePending(TranslationSession *session)
{
    const int requestID = m_source->translationRequestID();
    const QList<PendingTranslation> pending = m_source->pendingTranslations();
    if (pending.isEmpty())
        return;
    QList<TranslationRequest> requests;
    for (const PendingTranslation &request : pending)
        requests << TranslationRequest{request.text, QString::number(request.id)};

    // Every handler runs on the GUI thread and only while the session lives;
    // a newer request id ends this batch without any further call.
    PendingTranslationSource *source = m_source;
    auto stale = [source, requestID] { return source->translationRequestID() != requestID; };
    session->translateBatch(
        requests,
        [session, source, requestID, stale](const TranslationResponse &response) {
            if (stale()) {
                session->cancel();
                return;
            }
            // An answer without a usable identifier cannot be matched to a text and is dropped.
            if (const auto index = parseIdentifier(response.clientIdentifier))
                source->storeTranslation(response.targetText, *index, requestID);
        },
        [source, requestID] { source->finishBatch(requestID); },
        [source, requestID](const QString &message) { source->failBatch(message, requestID); });
}
