#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>

// The lock of one open PDF, which renders hold as background work: a caller
// that wants it (an edit, a read of what is not kept yet, a save gathering
// its changes) makes the render in progress stop at its next step, takes the
// lock, and the render starts again once no caller wants it. So the GUI
// thread waits for one step of a drawing at most, never for a whole page.
class PdfDocumentLock
{
public:
    // Held by every caller but a render. Taken again on the same thread, it
    // does not wait.
    class Ahead
    {
    public:
        explicit Ahead(PdfDocumentLock &lock);
        ~Ahead();
        Ahead(const Ahead &) = delete;
        Ahead &operator=(const Ahead &) = delete;

    private:
        PdfDocumentLock &m_lock;
        std::unique_lock<std::recursive_mutex> m_held;
    };

    // Whether a render should stop now: checked by poppler between steps.
    using StopCheck = std::function<bool()>;

    // Runs a render under the lock, drawing with a check that turns true
    // once another caller wants the lock, or once abandon is asked; a render
    // that gave way is run again after that caller. Returns the result of
    // the run that finished, or an empty one once abandoned.
    // page only tells the tests' step hook what is drawn.
    template <typename Draw>
    auto render(Draw draw, std::stop_token abandon = {}, int page = -1) -> decltype(draw(StopCheck()))
    {
        for (;;) {
            waitWhileWanted();
            if (abandon.stop_requested())
                return {};
            std::unique_lock held(m_mutex);
            bool stopped = false;
            auto result = draw([&] {
                if (m_stepHook)
                    m_stepHook(page, [this] { return wanted(); });
                stopped = stopped || wanted() || abandon.stop_requested();
                return stopped;
            });
            if (abandon.stop_requested())
                return {};
            if (!stopped)
                return result;
        }
    }

    // Tests: runs at each step of a render of page, given whether a caller wants the lock now.
    using StepHook = std::function<void(int page, const std::function<bool()> &wanted)>;
    void setStepHookForTesting(StepHook hook) { m_stepHook = std::move(hook); }

private:
    bool wanted() const { return m_wanting.load() > 0; }
    void waitWhileWanted() const;

    std::recursive_mutex m_mutex;
    // Callers other than renders waiting for the lock or holding it.
    std::atomic<int> m_wanting = 0;
    StepHook m_stepHook;
};
