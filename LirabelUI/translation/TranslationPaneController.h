#pragma once

#include "LirabelUI/translation/PageTranslationDriver.h"
#include "LirabelUI/translation/PassageEngine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class BilingualPage;

// What the translation pane does, without its widgets: keeps the page's
// passage translated on the device each time its passage or language
// changes, holds automatic runs back after a failure until the user acts,
// and stops the work. Lives on the GUI thread beside the pane.
class TranslationPaneController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool engineRefused READ engineRefused NOTIFY engineRefusedChanged)
public:
    TranslationPaneController(
        BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QObject *parent = nullptr);
    ~TranslationPaneController() override;

    BilingualPage *page() const;
    // True after an on-device run failed, until a forced start or a language pick.
    bool engineRefused() const;
    // The driver of the on-device runs (for tests).
    const PageTranslationDriver &driver() const;

    // Plugs in the second engine (none: the pane offers only the device).
    void setPassageEngine(std::unique_ptr<PassageEngine> engine);
    bool hasPassageEngine() const;

    // The pane comes on screen: as a revision change, starts the device on the
    // pending rows. Until then, and after stop(), passages start no run.
    void shown();
    // The page's passage or language changed: ends the second engine's run and,
    // while the pane is shown, starts the device unless it was refused.
    void revisionChanged();
    // Starts the device on the pending rows; force clears a refusal and runs
    // even with nothing pending.
    void startOnDevice(bool force);
    // Runs the second engine over the pending rows, when one is plugged in,
    // ending the device run under way; with no row pending, only says so.
    void startPassageEngine();
    // "Réessayer la traduction" beside a failure: runs again the engine whose
    // run failed, the device with force or the second engine.
    void retry();
    // "Arrêter": every run ends, the page idles.
    void stop();
    // The pane goes away: stop(), and new passages start nothing until shown() again.
    void hidden();
    // A language picked in the pane: clears the refusal and tells the reader.
    void selectLanguage(const QString &code);
    // "Actualiser le passage": asks the reader to rebuild the passage.
    void refresh();

signals:
    void engineRefusedChanged();
    // The reader stores the language and switches the page to it.
    void languageSelected(const QString &code);
    // The reader rebuilds the page's passage.
    void refreshRequested();
    // The language-model run was asked for a passage with no row to translate.
    void nothingToTranslate();

private:
    void setEngineRefused(bool refused);

    QPointer<BilingualPage> m_page;
    PageTranslationDriver m_driver;
    std::unique_ptr<PassageEngine> m_passageEngine;
    bool m_engineRefused = false;
    bool m_shown = false;
    bool m_passageEngineRanLast = false; // the engine of the latest run started
};
