#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"

// Stands in when no on-device engine is installed: every pair is unsupported
// and every translation fails with a message saying what to install. The
// same message explains a pair that no installed engine serves.
class UnavailableTranslator : public OnDeviceTranslator
{
public:
    // The French message every translation fails with.
    static QString message();

    LanguageAvailabilityStatus status(const QString &source, const QString &target) override;
    QString translate(const QString &text, const QString &source, const QString &target,
                      std::stop_token token) override;
    void translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                        const QString &target, const ResponseHandler &onResponse,
                        std::stop_token token) override;
};
