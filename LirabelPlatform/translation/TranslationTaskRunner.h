#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"
#include "LirabelPlatform/translation/TranslationConfiguration.h"
#include "LirabelPlatform/translation/TranslationSession.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// Runs a translation action with a fresh session whenever its configuration
// is set, replaced by a different one or invalidated; clearing the
// configuration, or destroying the runner, cancels the running action.
// Lives on the GUI thread, like the screen that owns it.
class TranslationTaskRunner : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(TranslationSession *session)>;

    TranslationTaskRunner(std::shared_ptr<OnDeviceTranslator> translator, Action action,
                          QObject *parent = nullptr);
    ~TranslationTaskRunner() override;

    // The configuration in force, none while idle.
    const std::optional<TranslationConfiguration> &configuration() const;

    // Sets, replaces or clears the configuration: a different value cancels
    // the running action and, when set, runs the action again; an equal value
    // changes nothing.
    void setConfiguration(const std::optional<TranslationConfiguration> &configuration);

    // Runs the action again with the same languages (nothing when cleared).
    void invalidate();

    // The session of the running action, or null.
    TranslationSession *currentSession() const;

private:
    void restart();
    void cancelSession();

    const std::shared_ptr<OnDeviceTranslator> m_translator;
    const Action m_action;
    std::optional<TranslationConfiguration> m_configuration;
    QPointer<TranslationSession> m_session;
};
