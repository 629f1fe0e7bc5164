/*
 * Tracks the month's spending in memory and mirrors it to the settings with the cap and the month
 * it belongs to. A paid call is meant to pass ensureWithinCap() before it is sent and record()
 * once its cost is known; both first compare the stored month with the clock's and start again
 * from 0 if they differ. The cap is checked before the cost is known, so the last accepted call
 * may exceed it.
 */
#include "LanguageModel/UsageMeter.h"

#include "LanguageModel/LLMError.h"

#include <cmath>

namespace LanguageModel {

namespace {

namespace Keys {
const QString cap = QStringLiteral("lirabel.usage.cap");
const QString spent = QStringLiteral("lirabel.usage.spent");
const QString period = QStringLiteral("lirabel.usage.period");
} // namespace Keys

// A stored amount; anything unreadable counts as 0.
double amountValue(const QSettings &defaults, const QString &key)
{
    bool ok = false;
    const double value = defaults.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

UsageMeter::UsageMeter(QSettings &defaults, Clock clock, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    m_monthlyCapUSD = amountValue(m_defaults, Keys::cap);
    const QVariant stored = m_defaults.value(Keys::period);
    // The total is assigned directly, without a signal, since nothing can be connected yet.
    if (stored.isValid() && stored.toString() == currentPeriod()) {
        m_spentThisMonth = amountValue(m_defaults, Keys::spent);
    } else {
        m_spentThisMonth = 0;
        // Both in one write: the file is rewritten whole at each.
        m_defaults.setValue(Keys::spent, 0.0);
        write(Keys::period, currentPeriod());
    }
}

QString UsageMeter::periodKey(const QDateTime &date)
{
    // The month is the user's local one, which near midnight may differ from UTC's. March gives
    // "03", and an invalid date gives "0000-00".
    const QDate local = date.toLocalTime().date();
    const int year = local.isValid() ? local.year() : 0;
    const int month = local.isValid() ? local.month() : 0;
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString UsageMeter::currentPeriod() const
{
    return periodKey(m_clock());
}

void UsageMeter::write(const QString &key, const QVariant &value)
{
    m_defaults.setValue(key, value);
    // Written at once, so a crash or another window's start sees it.
    m_defaults.sync();
}

bool UsageMeter::hasCap() const
{
    // NaN compares false: no cap.
    return m_monthlyCapUSD > 0;
}

void UsageMeter::setMonthlyCapUSD(double cap)
{
    // NaN never equals itself, so setting it again notifies again.
    const bool changed = !(m_monthlyCapUSD == cap);
    m_monthlyCapUSD = cap;
    write(Keys::cap, cap);
    if (changed)
        emit monthlyCapUSDChanged();
}

void UsageMeter::setSpentThisMonth(double spent)
{
    if (m_spentThisMonth == spent)
        return;
    m_spentThisMonth = spent;
    emit spentThisMonthChanged();
}

void UsageMeter::ensureWithinCap(const LLMDescriptor &descriptor)
{
    if (descriptor.isFree())
        return;
    // Last month's total must not refuse this month's first request.
    rollOverIfNeeded();
    // Reaching the cap is enough: with a cap of 10, a total of 10 is refused and 9.99 is accepted.
    if (hasCap() && !(m_monthlyCapUSD > m_spentThisMonth))
        throw LLMError::budgetExceeded(m_spentThisMonth, m_monthlyCapUSD);
}

void UsageMeter::record(std::optional<double> cost)
{
    // The negated comparison also catches NaN; infinity needs its own test.
    if (!cost || !(*cost > 0) || !std::isfinite(*cost))
        return;
    rollOverIfNeeded();
    setSpentThisMonth(m_spentThisMonth + *cost);
    write(Keys::spent, m_spentThisMonth);
}

std::optional<double> UsageMeter::remainingUSD() const
{
    if (!hasCap())
        return std::nullopt;
    // A total of 6.5 against a cap of 5 leaves 0, not -1.5.
    return std::max(0.0, m_monthlyCapUSD - m_spentThisMonth);
}

void UsageMeter::rollOverIfNeeded()
{
    const QVariant stored = m_defaults.value(Keys::period);
    if (stored.isValid() && stored.toString() == currentPeriod())
        return;
    resetPeriod();
}

void UsageMeter::resetPeriod()
{
    setSpentThisMonth(0);
    // The total is cleared before the month is stored. Stopping between the two leaves the old
    // month in place, so the reset is simply repeated; the other order could carry the old total
    // into the new month.
    write(Keys::spent, 0.0);
    write(Keys::period, currentPeriod());
}

} // namespace LanguageModel
