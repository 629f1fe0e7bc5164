#pragma once

#include "LanguageModel/LLMDescriptor.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>

#include <functional>
#include <optional>

namespace LanguageModel {

// The month's language-model spending against an optional monthly cap, both
// in US dollars, kept in the user defaults under "lirabel.usage.cap",
// "lirabel.usage.spent" and "lirabel.usage.period". Lives on the GUI thread.
class UsageMeter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double monthlyCapUSD READ monthlyCapUSD WRITE setMonthlyCapUSD NOTIFY monthlyCapUSDChanged)
    Q_PROPERTY(double spentThisMonth READ spentThisMonth WRITE setSpentThisMonth NOTIFY spentThisMonthChanged)

public:
    using Clock = std::function<QDateTime()>;

    // defaults is the process's one user-defaults store (AppSettings owns
    // it) and must outlive the meter; clock gives the current time (tests).
    // Starts a new period when the stored one is missing or another month.
    explicit UsageMeter(QSettings &defaults, Clock clock = {}, QObject *parent = nullptr);

    // "YYYY-MM" of the date in the local time zone's Gregorian calendar.
    static QString periodKey(const QDateTime &date);

    // The cap; a value that is not greater than 0 means no cap.
    double monthlyCapUSD() const { return m_monthlyCapUSD; }
    // Stores the cap; always written, notified only when it changes.
    void setMonthlyCapUSD(double cap);
    double spentThisMonth() const { return m_spentThisMonth; }
    // Changes the total in memory only; record() and resetPeriod() persist it.
    void setSpentThisMonth(double spent);

    // Throws LLMError::budgetExceeded when the client is paid, a cap is set
    // and this month's total has reached it. A new month starts afresh first.
    void ensureWithinCap(const LLMDescriptor &descriptor);
    // Adds a positive cost to this month's total (starting a new month when
    // the stored period is over); none, 0, negative or not a number: nothing.
    void record(std::optional<double> cost);
    // What may still be spent this month; none without a cap.
    std::optional<double> remainingUSD() const;
    // Starts a new period unless the stored one is the current month.
    void rollOverIfNeeded();
    // Sets the total to 0 and stores it with the current period.
    void resetPeriod();

signals:
    void monthlyCapUSDChanged();
    void spentThisMonthChanged();

private:
    bool hasCap() const;
    QString currentPeriod() const;
    void write(const QString &key, const QVariant &value);

    QSettings &m_defaults;
    Clock m_clock;
    double m_monthlyCapUSD = 0;
    double m_spentThisMonth = 0;
};

} // namespace LanguageModel
