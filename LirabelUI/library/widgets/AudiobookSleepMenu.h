#pragma once

#include <QPushButton>

class QActionGroup;
class SleepTimer;

// The sleep-timer menu: off, six countdowns and the chapter's end. Its label
// counts down while a countdown runs; it turns orange while a mode is set.
class AudiobookSleepMenu : public QPushButton
{
    Q_OBJECT

public:
    explicit AudiobookSleepMenu(SleepTimer *timer, QWidget *parent = nullptr);

    // "Minuterie", "Fin du chapitre" or the countdown's time left.
    QString sleepLabel() const;
    void refresh();

    QActionGroup *entries() const { return m_entries; }

private:
    SleepTimer *m_timer;
    QActionGroup *m_entries;
};
