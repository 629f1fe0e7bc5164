#pragma once

#include <QList>
#include <QString>

#include <optional>

// The steps of the first-run welcome and how the user moves between them:
// the Calibre step is visible only while the user wants a Calibre library.
class WelcomeSteps
{
public:
    enum class Step { welcome, library, calibre, model, voices, ready };

    static QList<Step> allSteps();
    // The step's localized title.
    static QString title(Step step);

    Step step() const { return m_step; }
    void setStep(Step step) { m_step = step; }
    bool wantsCalibre() const { return m_wantsCalibre; }
    void setWantsCalibre(bool wants) { m_wantsCalibre = wants; }

    // Every step in order, without the Calibre step unless it is wanted.
    QList<Step> visibleSteps() const;
    // The counter's 1-based position (1 when the step is not visible).
    int position() const;
    int count() const { return int(visibleSteps().size()); }
    std::optional<Step> previousStep() const;
    std::optional<Step> nextStep() const;
    // True on the last visible step, whose forward button finishes.
    bool isLast() const { return !nextStep().has_value(); }

private:
    Step m_step = Step::welcome;
    bool m_wantsCalibre = false;
};
