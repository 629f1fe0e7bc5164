#pragma once

#include "LirabelPlatform/translation/TranslationTaskRunner.h"
#include "LirabelUI/translation/PendingTranslationSource.h"

#include <QObject>

#include <memory>
#include <optional>

// Sends the pending texts of a source to the on-device translator as one
// batch and hands the answers back, matched by their identifiers. Owned by
// the widget that shows the narration, so translation stops when it goes.
class NarrationTranslationDriver : public QObject
{
    Q_OBJECT
public:
    NarrationTranslationDriver(PendingTranslationSource *source, std::shared_ptr<OnDeviceTranslator> translator,
                               QObject *parent = nullptr);

    // The segment index carried by an identifier: optional sign and digits
    // only, within the int range; nothing otherwise.
    static std::optional<int> parseIdentifier(const std::optional<QString> &identifier);

    // The runner, for tests.
    const TranslationTaskRunner &runner() const { return m_runner; }

public slots:
    // Called when the source's pending list changes (and once at the start):
    // clears, sets or re-runs the translation configuration.
    void pendingChanged();

private:
    void translatePending(TranslationSession *session);

    PendingTranslationSource *const m_source;
    TranslationTaskRunner m_runner;
    std::optional<QList<int>> m_lastIDs; // none before the first call
};
