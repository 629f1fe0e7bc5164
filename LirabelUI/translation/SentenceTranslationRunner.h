#pragma once

#include "LirabelPlatform/translation/TranslationTaskRunner.h"

#include <QObject>

class SentenceTranslator;

// Carries out the sentence translator's requests on the device: each new
// request token sets, re-runs or replaces the session configuration, and the
// session's answer goes back to the translator with the target it was made
// for. The application owns one beside its translator, for as long as the
// translator lives. Building it asks the engine nothing: the model status is
// asked for where it is shown (the reader), so a start that translates
// nothing runs no engine.
class SentenceTranslationRunner : public QObject
{
    Q_OBJECT
public:
    explicit SentenceTranslationRunner(SentenceTranslator *translator, QObject *parent = nullptr);

    // The configuration in force (for tests).
    const std::optional<TranslationConfiguration> &configuration() const;

private:
    void requestTokenChanged();
    void run(TranslationSession *session);

    SentenceTranslator *const m_translator;
    TranslationTaskRunner m_runner;
};
