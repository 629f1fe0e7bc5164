/*
 * Decides when the page's pending rows are translated and which of two engines does it. Page
 * revisions lead to automatic device runs through the driver, held back while the pane is hidden
 * or after the driver has reported a refusal. The second engine runs only on request, and the
 * latest engine started is remembered for retry(). Language picks and refreshes are passed on as
 * signals.
 */
#include "LirabelUI/translation/TranslationPaneController.h"

#include "LirabelUI/translation/BilingualPage.h"

TranslationPaneController::TranslationPaneController(
    BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_driver(page, std::move(translator))
{
    connect(page, &BilingualPage::revisionChanged, this, &TranslationPaneController::revisionChanged);
    connect(&m_driver, &PageTranslationDriver::refused, this, [this] { setEngineRefused(true); });
}

TranslationPaneController::~TranslationPaneController()
{
    if (m_passageEngine)
        m_passageEngine->cancel();
}

BilingualPage *TranslationPaneController::page() const
{
    return m_page;
}
bool TranslationPaneController::engineRefused() const
{
    return m_engineRefused;
}
const PageTranslationDriver &TranslationPaneController::driver() const
{
    return m_driver;
}
bool TranslationPaneController::hasPassageEngine() const
{
    return bool(m_passageEngine);
}

void TranslationPaneController::setPassageEngine(std::unique_ptr<PassageEngine> engine)
{
    // The old engine is cancelled before the assignment destroys it. A null engine is accepted and
    // unplugs the current one.
    if (m_passageEngine)
        m_passageEngine->cancel();
    m_passageEngine = std::move(engine);
}

void TranslationPaneController::setEngineRefused(bool refused)
{
    if (refused == m_engineRefused)
        return;
    m_engineRefused = refused;
    emit engineRefusedChanged();
}

void TranslationPaneController::shown()
{
    // Set before the call, which starts nothing while this is false.
    m_shown = true;
    revisionChanged();
}

void TranslationPaneController::hidden()
{
    m_shown = false;
    stop();
}

void TranslationPaneController::revisionChanged()
{
    // Done even when the pane is hidden or the device refused, because the run was started for the
    // earlier revision.
    if (m_passageEngine)
        m_passageEngine->cancel();
    // A hidden pane translates nothing in the background.
    if (m_shown && !m_engineRefused)
        startOnDevice(false);
}

void TranslationPaneController::startOnDevice(bool force)
{
    // m_page is a QPointer, so it reads null once the page has been destroyed.
    if (!m_page)
        return;
    // A forced start skips the pending test, so it reaches the driver even when every row is done.
    // An unforced one leaves the page and the driver untouched when nothing is pending.
    if (force)
        setEngineRefused(false);
    else if (m_page->pendingRows().isEmpty())
        return;
    m_passageEngineRanLast = false;
    m_page->beginWork();
    // The same target runs again; another one gets a configuration of its own,
    // so no answer is ever made for a language the page has left.
    const QString target = m_page->targetLanguage();
    if (m_driver.configuration() && m_driver.configuration()->target == target)
        m_driver.invalidate();
    else
        m_driver.setConfiguration(TranslationConfiguration { std::nullopt, target });
}

void TranslationPaneController::startPassageEngine()
{
    if (!m_passageEngine || !m_page)
        return;
    if (m_page->pendingRows().isEmpty()) {
        emit nothingToTranslate();
        return;
    }
    // One engine at a time: a device run ending now would mark the page idle
    // while the model is still at work.
    m_driver.setConfiguration(std::nullopt);
    // Set only after the checks above, so a request that started nothing does not change what
    // retry() repeats.
    m_passageEngineRanLast = true;
    m_passageEngine->start(m_page);
}

void TranslationPaneController::retry()
{
    // If the second engine ran last but has since been unplugged, the device takes over.
    if (m_passageEngineRanLast && m_passageEngine)
        startPassageEngine();
    else
        startOnDevice(true);
}

void TranslationPaneController::stop()
{
    if (m_passageEngine)
        m_passageEngine->cancel();
    m_driver.setConfiguration(std::nullopt);
    if (m_page)
        m_page->endWork(std::nullopt);
}

void TranslationPaneController::selectLanguage(const QString &code)
{
    // Cleared before the signal: if the page changes language in response, revisionChanged() must
    // find no refusal or it would start no run.
    setEngineRefused(false);
    emit languageSelected(code);
}

void TranslationPaneController::refresh()
{
    emit refreshRequested();
}
