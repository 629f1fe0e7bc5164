#pragma once

#include "LirabelPlatform/translation/TranslationTaskRunner.h"

#include <QObject>
#include <QPointer>

class BilingualPage;

// Translates a bilingual page's pending rows on the device, in one batch,
// each time its configuration is set, replaced or invalidated by the pane
// that owns it. Answers go back to the page with the target they were made
// for; a change of the page's revision ends the run without touching it.
class PageTranslationDriver : public QObject
{
    Q_OBJECT
public:
    PageTranslationDriver(
        BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QObject *parent = nullptr);

    // The configuration runs start with; none while stopped.
    const std::optional<TranslationConfiguration> &configuration() const;
    // Sets, replaces or clears it (clearing ends the run under way).
    void setConfiguration(const std::optional<TranslationConfiguration> &configuration);
    // Runs again with the same configuration.
    void invalidate();

signals:
    // A run failed; the page holds the message.
    void refused();

private:
    void translatePending(TranslationSession *session);
    // Ends the run with message on the page and reports the refusal.
    void refuse(BilingualPage *page, const QString &message);

    QPointer<BilingualPage> m_page;
    TranslationTaskRunner m_runner;
};
