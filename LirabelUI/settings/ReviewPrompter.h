#pragma once

#include <QDateTime>
#include <QObject>
#include <QSettings>

// Decides when to ask the user for a word about the application: after
// enough reading days, a few days after the first launch, and not more than
// once every 120 days, unless the user asked never to be asked. The number
// of reading days is handed in by the caller (the statistics store's count).
// Lives on the GUI thread.
class ReviewPrompter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)

public:
    static constexpr int minimumReadingDays = 5;
    static constexpr int minimumDaysSinceFirstLaunch = 3;
    static constexpr int minimumDaysBetweenPrompts = 120;

    // defaults is not owned and must outlive the prompter; nothing is read yet.
    explicit ReviewPrompter(QSettings *defaults, QObject *parent = nullptr);

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);

    // Stores now as the first launch unless anything is stored there already.
    void recordFirstLaunch(const QDateTime &now);
    // Shows the prompt (and stores now as its date) when every rule allows it.
    void evaluate(int readingDays, const QDateTime &now);
    // Closes the prompt.
    void postpone();
    // Never asks again, then closes the prompt.
    void mute();
    bool neverAsk() const;

    // Whole days from first to second in the local calendar (47 hours count
    // as 1); negative when first is the later one.
    static int daysBetween(const QDateTime &first, const QDateTime &second);

signals:
    void isPresentedChanged();

private:
    QSettings *m_defaults;
    bool m_presented = false;
};
