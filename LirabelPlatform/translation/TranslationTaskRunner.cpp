/*
 * Turns configuration changes into sessions, with at most one current. Setting and invalidating
 * both end in restart(), which cancels the old session before handing a new one to the action.
 */
#include "LirabelPlatform/translation/TranslationTaskRunner.h"

TranslationTaskRunner::TranslationTaskRunner(std::shared_ptr<OnDeviceTranslator> translator, Action action,
                                             QObject *parent)
    : QObject(parent), m_translator(std::move(translator)), m_action(std::move(action))
{
}

TranslationTaskRunner::~TranslationTaskRunner()
{
    cancelSession();
}

const std::optional<TranslationConfiguration> &TranslationTaskRunner::configuration() const
{
    return m_configuration;
}

void TranslationTaskRunner::setConfiguration(const std::optional<TranslationConfiguration> &configuration)
{
    // The version counts in this comparison: the same languages with a raised version run the
    // action again.
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    restart();
}

void TranslationTaskRunner::invalidate()
{
    if (!m_configuration)
        return;
    m_configuration->invalidate();
    restart();
}

TranslationSession *TranslationTaskRunner::currentSession() const
{
    return m_session.data();
}

void TranslationTaskRunner::restart()
{
    cancelSession();
    if (!m_configuration)
        return;
    m_session = new TranslationSession(m_translator, *m_configuration, this);
    m_action(m_session.data());
}

void TranslationTaskRunner::cancelSession()
{
    if (!m_session)
        return;
    // Cancelling silences the session at once; deletion is deferred because this may run inside
    // one of its own handlers.
    m_session->cancel();
    m_session->deleteLater();
    m_session.clear();
}
