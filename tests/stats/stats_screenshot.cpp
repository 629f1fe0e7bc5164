// Shows the "Lecture" screen over a made-up statistics file so that it can
// be looked at: under Xvfb, with a file name, it saves a screenshot of the
// whole screen ("import -window root") and quits; "dark" after the file
// name shows it on a dark palette.
#include "LirabelPlatform/notifications/FakeNotifier.h"
#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelUI/core/widgets/CheckBoxEdge.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Arguments go by position, so the palette can be chosen only when a file name comes before it. An
// unknown scenario ends with code 2 before a window opens; with a file name, the exit code is the
// one import returns.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    CheckBoxEdge::install(); // as the application draws its boxes
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("streak");
    const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (argc > 3 && QLatin1String(argv[3]) == QLatin1String("dark")) {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
        dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x38));
        for (const QPalette::ColorRole text : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            dark.setColor(text, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);
    }

    QTemporaryDir folder;
    // One fixed moment serves the store and the scheduler, so the picture shows the same days
    // whenever it is taken.
    const QDateTime now(QDate(2026, 3, 5), QTime(18, 40));
    ReadingStatsStore stats(folder.path(), QTimeZone::systemTimeZone(), [now] { return now; });
    FakeNotifier notifier;
    NotificationScheduler scheduler(&notifier, [now] { return now; });
    GoalReminder reminder(&scheduler, &notifier);
    // Counts backwards: day(3) is 2 March at 18:40.
    auto day = [&now](int offset) { return now.addDays(-offset); };

    if (scenario == QLatin1String("one-day")) {
        stats.setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        // 760 seconds, short of the goal's 1200.
        stats.record(12 * 60 + 40, day(0));
    } else if (scenario == QLatin1String("streak")) {
        stats.setGoal(ReadingGoal::make(true, 20, 21, 0));
        // Fifteen days in a row, from 5 March back to 19 February. The shortest, 20 minutes and 7
        // seconds, is 1207 seconds against a goal of 1200, so no day breaks the streak.
        const int minutes[] = { 24, 31, 20, 45, 22, 27, 60, 21, 33, 20, 26, 38, 52, 29, 35 };
        for (int i = 0; i < 15; ++i)
            stats.record(minutes[i] * 60 + 7, day(i));
        // A long day on 24 January, well apart from the streak.
        stats.record(3 * 3600, day(40));
        stats.markFinished(12, day(3));
    } else if (scenario == QLatin1String("goal-met")) {
        stats.setGoal(ReadingGoal::make(true, 30, 20, 30));
        stats.record(34 * 60, day(0));
        stats.record(8 * 60, day(2));
        stats.record(31 * 60, day(3));
        // A single second: a day with hardly any reading, as opposed to one with none.
        stats.record(1, day(5));
        stats.record(12 * 60, day(9));
    } else if (scenario == QLatin1String("refused")) {
        stats.setGoal(ReadingGoal::make(true, 15, std::nullopt, std::nullopt));
        stats.record(5 * 60, day(1));
        notifier.setAvailable(false);
    } else if (scenario != QLatin1String("empty")) {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }

    // Declared last, so it is destroyed before the store and the reminder it points to.
    ReadingStatsView view(&stats, &reminder);
    view.move(60, 30);
    view.show();
    // The notifier is already unavailable at this point, so the box is ticked with no service to
    // deliver reminders.
    if (scenario == QLatin1String("refused"))
        view.reminderToggle()->setChecked(true);
    if (!shot.isEmpty()) {
        // Gives the window a second and a half to be drawn. execute() then blocks the event loop
        // until import has ended.
        QTimer::singleShot(1500, &app, [&app, shot] {
            const int status = QProcess::execute(QStringLiteral("import"), { "-window", "root", shot });
            app.exit(status);
        });
    }
    return app.exec();
}
