#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

// Whether the current pair of languages can be translated on this device.
enum class TranslationModelStatus {
    installed,
    downloadable,
    unsupported,
    sameLanguage,
    simulator,
    frameworkUnavailable,
    unknown,
};

// The French label of a status, through the localized texts.
QString label(TranslationModelStatus status);

// True for the statuses that let a translation through (installed, downloadable).
bool isUsable(TranslationModelStatus status);

// The source actually asked about: the given one, unless it is absent or the
// same language as the target, in which case English (French for an English
// target).
QString modelStatusSource(const std::optional<QString> &source, const QString &target);

// Asks the translator about the pair and maps its answer; blocks, so run it
// on a worker (see queryModelStatusAsync). Never throws.
TranslationModelStatus queryModelStatus(OnDeviceTranslator &translator, const std::optional<QString> &source,
                                        const QString &target);

// queryModelStatus on the thread pool.
QFuture<TranslationModelStatus> queryModelStatusAsync(std::shared_ptr<OnDeviceTranslator> translator,
                                                      const std::optional<QString> &source, const QString &target);
