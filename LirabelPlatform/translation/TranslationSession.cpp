/*
 * Runs translator calls on Qt's thread pool and brings their outcomes back to the GUI thread as
 * queued calls. The session's stop source links both sides: its token goes to the translator, and
 * is tested before an outcome is posted and again before its handler runs. Workers share ownership
 * of the translator but not of the session, which may be destroyed while they run.
 */
#include "LirabelPlatform/translation/TranslationSession.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/translation/TranslationError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

namespace {
QString sourceOf(const TranslationConfiguration &configuration)
{
    // A missing source becomes an empty text, which asks the translator to recognise the language.
    return configuration.source.value_or(QString());
}

// Runs work and posts its failure, if any, as a message for the user; a
// cancellation ends it without a word.
template <typename Work, typename Post>
void reportingFailure(Work work, const Post &post, const TranslationSession::FailureHandler &onFailure)
{
    try {
        work();
    } catch (const OperationCancelled &) {
    } catch (const TranslationError &error) {
        // This type derives from std::runtime_error, so its handler has to precede the general
        // one. The message is copied because the error is gone by the time the GUI thread runs the
        // call.
        post([onFailure, message = error.localizedDescription()] { onFailure(message); });
    } catch (const std::exception &error) {
        post([onFailure, message = QString::fromUtf8(error.what())] { onFailure(message); });
    }
}
} // namespace

TranslationSession::TranslationSession(std::shared_ptr<OnDeviceTranslator> translator,
                                       TranslationConfiguration configuration, QObject *parent)
    : QObject(parent), m_translator(std::move(translator)), m_configuration(std::move(configuration))
{
}

TranslationSession::~TranslationSession()
{
    // Does not wait for the workers; they hold their own copies of what they use.
    cancel();
}

const TranslationConfiguration &TranslationSession::configuration() const
{
    return m_configuration;
}

bool TranslationSession::isCancelled() const
{
    return m_stop.stop_requested();
}

void TranslationSession::cancel()
{
    m_stop.request_stop();
}

template <typename Work>
void TranslationSession::runOnWorker(Work work)
{
    // The worker reaches back through the application object: the guarded
    // pointer and the stop state are read on the GUI thread only, so a late
    // answer for a cancelled or destroyed session is simply dropped.
    QPointer<TranslationSession> self(this);
    auto post = [self, token = m_stop.get_token()](std::function<void()> call) {
        // Merely spares the event queue; the test on the GUI thread decides, since cancel() may
        // come while the call is queued.
        if (token.stop_requested())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, call = std::move(call)] {
                if (self && !token.stop_requested())
                    call();
            },
            Qt::QueuedConnection);
    };
    (void)QtConcurrent::run([translator = m_translator, token = m_stop.get_token(), post, work]() mutable {
        work(*translator, token, post);
    });
}

void TranslationSession::translate(const QString &text, SuccessHandler onSuccess, FailureHandler onFailure)
{
    // Languages are copied before the worker starts, so the work itself never touches the session.
    const QString source = sourceOf(m_configuration);
    const QString target = m_configuration.target;
    runOnWorker([=](OnDeviceTranslator &translator, std::stop_token token, auto post) {
        reportingFailure(
            [&] {
                const QString translation = translator.translate(text, source, target, token);
                post([onSuccess, translation] { onSuccess(translation); });
            },
            post, onFailure);
    });
}

void TranslationSession::translateBatch(const QList<TranslationRequest> &requests, ResponseHandler onResponse,
                                        EndHandler onEnd, FailureHandler onFailure)
{
    const QString source = sourceOf(m_configuration);
    const QString target = m_configuration.target;
    runOnWorker([=](OnDeviceTranslator &translator, std::stop_token token, auto post) {
        reportingFailure(
            [&] {
                translator.translateBatch(
                    requests, source, target,
                    [&](const TranslationResponse &response) {
                        post([onResponse, response] { onResponse(response); });
                    },
                    token);
                // Posted from the same thread as the answers, so it is queued behind them and
                // onEnd comes last. An exception from the batch skips it and posts onFailure
                // instead.
                post([onEnd] { onEnd(); });
            },
            post, onFailure);
    });
}
