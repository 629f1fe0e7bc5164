/*
 * Decides from dates kept in QSettings whether to raise the review prompt. recordFirstLaunch() has
 * to store a date before evaluate() can get past its checks. evaluate() writes the prompt date as
 * it raises the flag, so postpone() has nothing to store, while mute() saves a refusal that
 * evaluate() tests first. Callers pass in the current time.
 */
#include "LirabelUI/settings/ReviewPrompter.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {
const QString firstLaunchKey = QStringLiteral("lirabel.review.firstLaunchDate");
const QString lastPromptKey = QStringLiteral("lirabel.review.lastPromptDate");
const QString neverAskKey = QStringLiteral("lirabel.review.neverAsk");

std::optional<QDateTime> storedDate(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // A missing value or one of another type counts as no date. For the first launch that stops
    // evaluate(); for the last prompt it means there was none, and evaluate() goes on.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}
} // namespace

ReviewPrompter::ReviewPrompter(QSettings *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    Q_ASSERT(m_defaults);
}

void ReviewPrompter::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    emit isPresentedChanged();
}

void ReviewPrompter::recordFirstLaunch(const QDateTime &now)
{
    if (m_defaults->contains(firstLaunchKey))
        return;
    m_defaults->setValue(firstLaunchKey, now);
    m_defaults->sync();
}

void ReviewPrompter::evaluate(int readingDays, const QDateTime &now)
{
    if (neverAsk())
        return;
    if (m_presented || readingDays < minimumReadingDays)
        return;
    const auto firstLaunch = storedDate(*m_defaults, firstLaunchKey);
    if (!firstLaunch || daysBetween(*firstLaunch, now) < minimumDaysSinceFirstLaunch)
        return;
    if (const auto lastPrompt = storedDate(*m_defaults, lastPromptKey);
        lastPrompt && daysBetween(*lastPrompt, now) < minimumDaysBetweenPrompts)
        return;
    // Written before the prompt is raised, so the waiting period runs from the showing, however
    // the user closes it.
    m_defaults->setValue(lastPromptKey, now);
    m_defaults->sync();
    setPresented(true);
}

void ReviewPrompter::postpone()
{
    setPresented(false);
}

void ReviewPrompter::mute()
{
    m_defaults->setValue(neverAskKey, true);
    m_defaults->sync();
    setPresented(false);
}

bool ReviewPrompter::neverAsk() const
{
    const QVariant value = m_defaults->value(neverAskKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // INI files hand Booleans back as text.
    return value.toString() == QLatin1String("true");
}

int ReviewPrompter::daysBetween(const QDateTime &first, const QDateTime &second)
{
    const QDateTime from = first.toLocalTime();
    const QDateTime to = second.toLocalTime();
    // From the 1st at 18:00 to the 3rd at 17:00 the dates differ by 2, but the start plus 2 days
    // lies past the end, so the result is 1. Negative counts are likewise moved towards zero.
    qint64 days = from.date().daysTo(to.date());
    // The calendar day count, less one when the time of day is not reached yet.
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
