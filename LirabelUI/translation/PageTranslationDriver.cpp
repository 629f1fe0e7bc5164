#include "LirabelUI/translation/PageTranslationDriver.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/translation/BilingualPage.h"

PageTranslationDriver::PageTranslationDriver(
    BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_runner(
          std::move(translator), [this](TranslationSession *session) { translatePending(session); }, this)
{
}

const std::optional<TranslationConfiguration> &PageTranslationDriver::configuration() const
{
    return m_runner.configuration();
}

void PageTranslationDriver::setConfiguration(const std::optional<TranslationConfiguration> &configuration)
{
    m_runner.setConfiguration(configuration);
}

void PageTranslationDriver::invalidate()
{
    m_runner.invalidate();
}

void PageTranslationDriver::translatePending(TranslationSession *session)
{
    BilingualPage *page = m_page;
    if (!page)
        return;
    const qint64 startRevision = page->revision();
    const QList<BilingualPage::Row> pending = page->pendingRows();
    if (pending.isEmpty()) {
        page->endWork(std::nullopt);
        return;
    }
    // One request per row, twins included: answers are matched by source text.
    QList<TranslationRequest> requests;
    requests.reserve(pending.size());
    for (const BilingualPage::Row &row : pending)
        requests.append(TranslationRequest { row.source, std::nullopt });

    const QString target = session->configuration().target;
    QPointer<BilingualPage> guarded(page);
    QPointer<TranslationSession> guardedSession(session);
    const auto current = [guarded, startRevision] { return guarded && guarded->revision() == startRevision; };
    session->translateBatch(
        requests,
        [current, guarded, guardedSession, target](const TranslationResponse &response) {
            if (!current()) {
                if (guardedSession)
                    guardedSession->cancel(); // the page moved on: no further answer applies
                return;
            }
            guarded->apply(response.targetText, response.sourceText, target);
        },
        [this, current, guarded, guardedSession] {
            if (!guarded)
                return;
            whenFinished(guarded->saveCache(), this, [this, current, guarded, guardedSession] {
                // A run stopped or replaced while the cache was written leaves the page to its successor.
                if (!current() || !guardedSession || guardedSession->isCancelled())
                    return;
                // An engine that answered nothing for a row has failed it, even
                // when it reported no error: the row would stay grey for ever.
                if (guarded->pendingRows().isEmpty())
                    guarded->endWork(std::nullopt);
                else
                    refuse(guarded,
                        L10n::string(QStringLiteral(
                            "Le moteur de traduction n'a rien renvoyé pour certaines phrases.")));
            });
        },
        [this, current, guarded](const QString &message) {
            if (current())
                refuse(guarded, message);
        });
}

void PageTranslationDriver::refuse(BilingualPage *page, const QString &message)
{
    emit refused();
    page->endWork(message);
}
