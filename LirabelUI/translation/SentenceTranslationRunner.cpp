/*
 * Connects the sentence translator's request token to a translation session. A new token makes
 * requestTokenChanged set or invalidate the runner's configuration; the runner then calls run with
 * a session, which translates the pending text and reports through finish or fail. The passage
 * travels with the callbacks, so the translator can tell whether the answer still matches what it
 * is waiting for.
 */
#include "LirabelUI/translation/SentenceTranslationRunner.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/translation/SentenceTranslator.h"

#include <QPointer>

SentenceTranslationRunner::SentenceTranslationRunner(SentenceTranslator *translator, QObject *parent)
    : QObject(parent)
    , m_translator(translator)
    , m_runner(
          translator->onDeviceTranslator(), [this](TranslationSession *session) { run(session); }, this)
{
    connect(translator, &SentenceTranslator::requestTokenChanged, this,
        &SentenceTranslationRunner::requestTokenChanged);
}

const std::optional<TranslationConfiguration> &SentenceTranslationRunner::configuration() const
{
    return m_runner.configuration();
}

void SentenceTranslationRunner::requestTokenChanged()
{
    if (!m_translator->pending())
        return;
    // The source is never set: the engine recognises each passage.
    const QString target = m_translator->targetLanguageCode();
    // A second passage for the same target keeps the configuration and asks for another run; a
    // changed target needs a new one.
    if (m_runner.configuration() && m_runner.configuration()->target == target)
        m_runner.invalidate();
    else
        m_runner.setConfiguration(TranslationConfiguration { std::nullopt, target });
}

void SentenceTranslationRunner::run(TranslationSession *session)
{
    const std::optional<QString> pending = m_translator->pending();
    if (!pending)
        return;
    const QString text = *pending;
    // Taken from the session, not the translator, whose target may change before the answer
    // arrives; finish caches the answer under this value.
    const QString target = session->configuration().target;
    // The callbacks may outlive the translator, so they hold a guarded pointer and do nothing once
    // it is gone.
    QPointer<SentenceTranslator> translator(m_translator);
    session->translate(
        text,
        [translator, text, target](const QString &translation) {
            if (!translator)
                return;
            // Nothing back for a text is the engine failing, not a translation.
            if (translation.trimmed().isEmpty())
                translator->fail(
                    text, L10n::string(QStringLiteral("Le moteur de traduction n'a rien renvoyé.")));
            else
                translator->finish(text, translation, target);
        },
        [translator, text](const QString &message) {
            if (translator)
                translator->fail(text, message);
        });
}
