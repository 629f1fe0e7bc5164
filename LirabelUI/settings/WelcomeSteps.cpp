/*
 * Keeps the current step and the Calibre wish, and works out the counter and the neighbouring
 * steps from them on each call. These lookups go through visibleSteps(), so a changed wish shows
 * in all of them at once. previousStep() and nextStep() only report a step; moving there takes a
 * call to setStep().
 */
#include "LirabelUI/settings/WelcomeSteps.h"

#include "LirabelLocalization/L10n.h"

QList<WelcomeSteps::Step> WelcomeSteps::allSteps()
{
    return { Step::welcome, Step::library, Step::calibre, Step::model, Step::voices, Step::ready };
}

QString WelcomeSteps::title(Step step)
{
    switch (step) {
    case Step::welcome:
        return L10n::string(QStringLiteral("Bienvenue"));
    case Step::library:
        return L10n::string(QStringLiteral("Ta bibliothèque"));
    case Step::calibre:
        return L10n::string(QStringLiteral("Serveur Calibre"));
    case Step::model:
        return L10n::string(QStringLiteral("Résumés"));
    case Step::voices:
        return L10n::string(QStringLiteral("Voix"));
    case Step::ready:
        return L10n::string(QStringLiteral("C'est prêt"));
    }
    return {};
}

QList<WelcomeSteps::Step> WelcomeSteps::visibleSteps() const
{
    QList<Step> steps;
    for (const Step step : allSteps()) {
        if (step != Step::calibre || m_wantsCalibre)
            steps << step;
    }
    return steps;
}

int WelcomeSteps::position() const
{
    const qsizetype index = visibleSteps().indexOf(m_step);
    // The model step is at index 2 without Calibre and counts as 3; with Calibre wanted it counts
    // as 4.
    return index < 0 ? 1 : int(index) + 1;
}

std::optional<WelcomeSteps::Step> WelcomeSteps::previousStep() const
{
    const QList<Step> steps = visibleSteps();
    const qsizetype index = steps.indexOf(m_step);
    if (index <= 0)
        return std::nullopt;
    return steps.at(index - 1);
}

std::optional<WelcomeSteps::Step> WelcomeSteps::nextStep() const
{
    const QList<Step> steps = visibleSteps();
    const qsizetype index = steps.indexOf(m_step);
    // A step that is not visible has no next step either, so isLast() is true there as well.
    if (index < 0 || index + 1 >= steps.size())
        return std::nullopt;
    return steps.at(index + 1);
}
