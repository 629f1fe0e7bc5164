#pragma once

class BilingualPage;

// A second engine for the translation pane, beside the on-device one: a run
// that translates the page's pending rows its own way (the language model)
// and hands them back with BilingualPage::apply, ending with endWork. The
// pane offers it only when one is plugged in.
class PassageEngine
{
public:
    virtual ~PassageEngine() = default;

    // Starts a run over the page's pending rows; a run under way is replaced.
    virtual void start(BilingualPage *page) = 0;

    // Ends the run under way, if any, without touching the page.
    virtual void cancel() = 0;
};
