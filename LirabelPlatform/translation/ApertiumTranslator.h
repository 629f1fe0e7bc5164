#pragma once

#include "LirabelPlatform/translation/ApertiumRoutes.h"
#include "LirabelPlatform/translation/OnDeviceTranslator.h"

#include <QStringList>

#include <mutex>

// On-device translation with the Apertium command line: one process per pair
// and call, the text on its standard input, the pair chosen among the
// installed ones ("apertium -l"); two pairs are chained through a shared
// language where none is direct. No outside text ever reaches the argument list.
class ApertiumTranslator : public OnDeviceTranslator
{
public:
    // Gives the two-letter language of a text, or an empty text when unsure.
    using LanguageRecognizer = std::function<QString(const QString &text)>;

    // A translator running program (found on PATH when not absolute); texts
    // without a declared source language are recognised with recognizer.
    explicit ApertiumTranslator(LanguageRecognizer recognizer = {},
                                QString program = QStringLiteral("apertium"));

    // The French message for languages no installed pair links, naming the
    // two languages and the Debian packages that would link them beside the
    // pairs installed, or the pair to look for when Debian has none.
    static QString missingPairMessage(
        const QString &source, const QString &target, const ApertiumRoutes &installed = ApertiumRoutes());

    // True when the apertium command can be found.
    static bool isInstalled();

    // The Apertium name of a language code ("en-US" gives "eng"); empty when
    // the language has none.
    static QString apertiumLanguage(const QString &code);

    // The installed modes as "apertium -l" lists them ("eng-spa"), as they
    // are now (ApertiumCommand::installedModes reads them again only once
    // something was installed).
    QStringList installedModes();

    LanguageAvailabilityStatus status(const QString &source, const QString &target) override;
    QString translate(const QString &text, const QString &source, const QString &target,
                      std::stop_token token) override;
    void translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                        const QString &target, const ResponseHandler &onResponse,
                        std::stop_token token) override;
    QString unsupportedMessage(const QString &source, const QString &target) const override;

private:
    // How one text is to be handled: by its modes in turn, or kept as it is.
    struct Route {
        QStringList modes;    // empty when the text is already in the target language
        bool keepText = false;
    };

    Route routeFor(const QString &text, const QString &source, const QString &target);
    // The language recognised over all the batch's texts, or an empty text.
    QString batchLanguage(const QList<TranslationRequest> &requests) const;
    QStringList routeModes(const QString &from, const QString &target);
    QString runRoute(const QStringList &modes, const QString &input, std::stop_token token);
    QString run(const QString &mode, const QString &input, std::stop_token token);
    bool readModes();

    const LanguageRecognizer m_recognizer;
    const QString m_program;

    mutable std::mutex m_modesMutex;
    QStringList m_modes;
    ApertiumRoutes m_routes;
};
