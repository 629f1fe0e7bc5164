#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"
#include "LirabelPlatform/translation/TranslationConfiguration.h"

#include <QObject>

#include <memory>
#include <stop_token>

// One run of a translation action: translations into the configuration's
// languages, done on worker threads and answered on the session's thread.
// Lives on the GUI thread. Once the session is cancelled (its configuration replaced, invalidated or
// cleared, or its runner gone) nothing more is called back.
class TranslationSession : public QObject
{
    Q_OBJECT
public:
    using SuccessHandler = std::function<void(const QString &translation)>;
    using FailureHandler = std::function<void(const QString &message)>;
    using ResponseHandler = std::function<void(const TranslationResponse &response)>;
    using EndHandler = std::function<void()>;

    TranslationSession(std::shared_ptr<OnDeviceTranslator> translator, TranslationConfiguration configuration,
                       QObject *parent = nullptr);
    ~TranslationSession() override;

    // The languages this session translates between.
    const TranslationConfiguration &configuration() const;

    // True once the session was cancelled.
    bool isCancelled() const;

    // Stops the work under way; no handler is called afterwards.
    void cancel();

    // Translates one text; exactly one of the handlers is called, unless cancelled.
    void translate(const QString &text, SuccessHandler onSuccess, FailureHandler onFailure);

    // Translates a batch: onResponse for each answer as it arrives, then
    // onEnd, or onFailure (possibly after some answers); nothing once cancelled.
    void translateBatch(const QList<TranslationRequest> &requests, ResponseHandler onResponse, EndHandler onEnd,
                        FailureHandler onFailure);

private:
    template <typename Work>
    void runOnWorker(Work work);

    const std::shared_ptr<OnDeviceTranslator> m_translator;
    const TranslationConfiguration m_configuration;
    std::stop_source m_stop;
};
