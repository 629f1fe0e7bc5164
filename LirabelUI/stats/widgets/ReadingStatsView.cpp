/*
 * Shows the reading figures in a modal sheet and edits the daily goal and its reminder. The build
 * methods create the widgets once, and refresh() fills them from the store at construction, on
 * each of the three connected store signals and after a permission answer. Controls don't update
 * the widgets themselves: they copy the goal, change it and hand it to setGoal(), whose
 * notification leads back to refresh(). The reminder is rearmed or cancelled after the goal is
 * stored. Turning it on also waits for an asynchronous answer, counted in m_answersAwaited.
 */
#include "LirabelUI/stats/widgets/ReadingStatsView.h"

#include "LirabelUI/core/widgets/PaletteIcon.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/ReadingDurationText.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingChartView.h"
#include "LirabelUI/stats/widgets/StatsPalette.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/widgets/ValueLabel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *plainLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *iconLabel(const QString &iconName, int size)
{
    auto *label = new QLabel;
    label->setPixmap(StatsPalette::icon(iconName).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QString()); // decoration: the text beside it speaks
    return label;
}

void colourText(QLabel *label, const QColor &colour)
{
    // Changes a copy of the label's own palette, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// An icon before a wrapping text, both in one colour and font.
QWidget *iconRow(const QString &iconName, QLabel *text, const QColor &colour, const QFont &font)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    text->setFont(font);
    text->setWordWrap(true);
    colourText(text, colour);
    // The icon follows the height of the font but never goes below 16 pixels, and is aligned to
    // the top so that it stays beside the first line when the text wraps.
    layout->addWidget(iconLabel(iconName, std::max(16, QFontMetrics(font).height())), 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

QTime reminderTimeOf(const ReadingGoal &goal)
{
    // A missing part takes its default, so a goal without a reminder gives 20:30. Stored numbers
    // that form no time, such as hour 25, fall back to the current time.
    const QTime time(
        static_cast<int>(goal.reminderHour.value_or(20)), static_cast<int>(goal.reminderMinute.value_or(30)));
    return time.isValid() ? time : QTime::currentTime();
}

} // namespace

ReadingStatsView::ReadingStatsView(ReadingStatsStore *stats, GoalReminder *reminder, QWidget *parent)
    : QDialog(parent)
    , m_stats(stats)
    , m_reminder(reminder)
    , m_announcement(new SpokenAnnouncement(this))
{
    setWindowTitle(L10n::string(QStringLiteral("Lecture")));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    // Set before the first refresh(), which writes m_reminderTime into the time editor.
    if (m_stats)
        m_reminderTime = reminderTimeOf(m_stats->goal());

    // Created without a parent, like the sections below: the layouts and the scroll area adopt
    // them and delete them with the sheet.
    auto *content = new QWidget;
    auto *sections = new QVBoxLayout(content);
    sections->setSpacing(14);
    sections->addWidget(m_today = buildToday());
    sections->addWidget(buildGoal());
    sections->addWidget(buildChart());
    sections->addWidget(buildTotals());
    m_saveError = plainLabel();
    m_saveError->setWordWrap(true);
    m_saveError->setFont(StatsPalette::footnote(font()));
    colourText(m_saveError, StatsPalette::orange());
    sections->addWidget(m_saveError);
    sections->addStretch(1);

    auto *scroll = SheetScroll::make();
    scroll->setWidget(content);

    auto *buttons = new QDialogButtonBox;
    QPushButton *done
        = buttons->addButton(L10n::string(QStringLiteral("Terminé")), QDialogButtonBox::AcceptRole);
    // A dark symbol: drawn in the palette's colour, it shows on a dark palette too.
    done->setIcon(
        PaletteIcon::following(StatsPalette::icon(QStringLiteral("checkmark"), QStringLiteral("dialog-ok"))));
    done->setAccessibleName(done->text());
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    // On a small or scaled screen the sheet stays on it, "Terminé" in
    // sight, and its sections scroll.
    ScreenFit::setMinimumSize(this, QSize(480, 560));
    ScreenFit::resize(this, QSize(540, 720));

    if (m_stats) {
        // A change of days or goal brings new figures; the two save signals matter for the error
        // line, which appears on a failure and goes away once a save succeeds.
        connect(m_stats, &ReadingStatsStore::statsChanged, this, &ReadingStatsView::refresh);
        connect(m_stats, &ReadingStatsStore::saveFailed, this, &ReadingStatsView::refresh);
        connect(m_stats, &ReadingStatsStore::saved, this, &ReadingStatsView::refresh);
    }
    // Runs after every section is built, because refresh() writes to widgets of all of them.
    refresh();
}

// Builds the box for today with its changing texts still empty. The labels, the bar and the streak
// row are kept as members so that refresh() can fill, tint or hide them one by one.
QGroupBox *ReadingStatsView::buildToday()
{
    auto *box = new QGroupBox(L10n::string(QStringLiteral("Aujourd'hui")));
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    layout->setContentsMargins(12, 12, 12, 12);

    auto *line = new QHBoxLayout;
    m_todayMinutes = plainLabel();
    m_todayMinutes->setFont(StatsPalette::headline(font()));
    line->addWidget(m_todayMinutes);
    line->addStretch(1);
    const QFont small = StatsPalette::footnote(font());
    m_goalReachedIcon
        = iconLabel(QStringLiteral("checkmark-circle"), std::max(16, QFontMetrics(small).height()));
    m_goalReached = plainLabel(L10n::string(QStringLiteral("Objectif atteint")));
    m_goalReached->setFont(small);
    colourText(m_goalReached, StatsPalette::green());
    line->addWidget(m_goalReachedIcon);
    line->addWidget(m_goalReached);
    layout->addLayout(line);

    m_progress = new QProgressBar;
    // Thousandths of the goal, since the bar takes whole numbers only: refresh() turns a progress
    // of 0.4567 into 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setAccessibleName(L10n::string(QStringLiteral("Progression du jour")));
    layout->addWidget(m_progress);

    m_streak = plainLabel();
    m_streakRow = iconRow(QStringLiteral("flame"), m_streak, StatsPalette::orange(), font());
    layout->addWidget(m_streakRow);
    return box;
}

// Builds the goal controls in nested groups so that each can be hidden as a whole: m_goalDetails
// holds everything that needs an enabled goal, and m_reminderDetails within it holds what needs a
// reminder time.
QGroupBox *ReadingStatsView::buildGoal()
{
    auto *box = new QGroupBox(L10n::string(QStringLiteral("Objectif quotidien")));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);

    m_goalToggle = new QCheckBox(L10n::string(QStringLiteral("Se fixer un objectif")));
    m_goalToggle->setAccessibleName(m_goalToggle->text());
    // toggled also fires when code changes the box, not just on a click, which is why refresh()
    // blocks its signals while setting it.
    connect(m_goalToggle, &QCheckBox::toggled, this, &ReadingStatsView::setGoalEnabled);
    layout->addWidget(m_goalToggle);

    m_goalDetails = new QWidget;
    auto *details = new QVBoxLayout(m_goalDetails);
    details->setContentsMargins(0, 4, 0, 0);

    auto *stepper = new QHBoxLayout;
    m_minutesLabel = plainLabel();
    stepper->addWidget(m_minutesLabel, 1);
    m_fewer = new QToolButton;
    m_fewer->setText(QStringLiteral("−"));
    m_fewer->setAccessibleName(L10n::string(QStringLiteral("Cinq minutes de moins")));
    m_fewer->setToolTip(m_fewer->accessibleName());
    connect(m_fewer, &QToolButton::clicked, this, [this] { stepMinutes(-1); });
    m_more = new QToolButton;
    m_more->setText(QStringLiteral("+"));
    m_more->setAccessibleName(L10n::string(QStringLiteral("Cinq minutes de plus")));
    m_more->setToolTip(m_more->accessibleName());
    connect(m_more, &QToolButton::clicked, this, [this] { stepMinutes(1); });
    for (QToolButton *button : { m_fewer, m_more }) {
        // Holding a button down keeps sending clicked, so each repeat goes through stepMinutes()
        // and stores another goal.
        button->setAutoRepeat(true);
        button->setMinimumWidth(32);
        stepper->addWidget(button);
    }
    details->addLayout(stepper);

    m_reminderToggle = new AskingCheckBox(L10n::string(QStringLiteral("Me le rappeler")));
    m_reminderToggle->setAccessibleName(m_reminderToggle->text());
    connect(m_reminderToggle, &AskingCheckBox::turnOnAsked, this, &ReadingStatsView::askForReminder);
    // Toggled by an assistive tool, which asks no one first; or turned off.
    connect(m_reminderToggle, &QCheckBox::toggled, this,
        [this](bool on) { on ? askForReminder() : turnReminderOff(); });
    details->addWidget(m_reminderToggle);

    m_reminderDetails = new QWidget;
    auto *reminder = new QVBoxLayout(m_reminderDetails);
    reminder->setContentsMargins(0, 0, 0, 0);
    auto *timeRow = new QHBoxLayout;
    m_timeEdit = new QTimeEdit;
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    const QString timeLabel = L10n::string(QStringLiteral("Heure du rappel"));
    m_timeEdit->setAccessibleName(timeLabel);
    // Also emitted when setTime() changes the value from code; refresh() has to block it, or
    // merely showing a time would store it as a reminder.
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, &ReadingStatsView::reminderTimeEdited);
    QLabel *timeName = plainLabel(timeLabel);
    timeName->setBuddy(m_timeEdit);
    timeRow->addWidget(timeName, 1);
    timeRow->addWidget(m_timeEdit);
    reminder->addLayout(timeRow);
    auto *note
        = plainLabel(L10n::string(QStringLiteral("Rien n'arrive les jours où l'objectif est déjà atteint.")));
    note->setWordWrap(true);
    note->setFont(StatsPalette::footnote(font()));
    colourText(note, StatsPalette::secondary(palette()));
    reminder->addWidget(note);
    details->addWidget(m_reminderDetails);

    m_refused = plainLabel(L10n::string(
        QStringLiteral("Les notifications sont refusées pour Lirabel. L'objectif fonctionne quand "
                       "même, il reste simplement silencieux.")));
    m_refusedRow = iconRow(
        QStringLiteral("bell-slash"), m_refused, StatsPalette::orange(), StatsPalette::footnote(font()));
    details->addWidget(m_refusedRow);

    layout->addWidget(m_goalDetails);
    return box;
}

QGroupBox *ReadingStatsView::buildChart()
{
    auto *box = new QGroupBox(L10n::string(QStringLiteral("Quinze derniers jours")));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    m_chart = new ReadingChartView;
    layout->addWidget(m_chart);
    return box;
}

QGroupBox *ReadingStatsView::buildTotals()
{
    auto *box = new QGroupBox(L10n::string(QStringLiteral("Depuis le début")));
    auto *form = new QFormLayout(box);
    form->setContentsMargins(12, 12, 12, 12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Takes the member pointer by reference to set it to the new label. The name goes on the value
    // as its accessible name too, which spokenSummary() later reads back to pair each figure with
    // its title.
    auto addValue = [form](const QString &name, QLabel *&value) {
        value = plainLabel();
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setAccessibleName(name);
        form->addRow(plainLabel(name), value);
    };
    addValue(L10n::string(QStringLiteral("Temps de lecture")), m_totalTime);
    addValue(L10n::string(QStringLiteral("Jours de lecture")), m_dayCount);
    addValue(L10n::string(QStringLiteral("Livres finis cette année")), m_booksFinished);
    return box;
}

// Copies the store's whole state into the widgets and changes nothing in the store, so it can run
// any number of times. The order matters at the end: the spoken summary is made from the texts,
// visibility and chart bars set before it.
void ReadingStatsView::refresh()
{
    if (!m_stats)
        return;
    const ReadingGoal goal = m_stats->goal();
    const bool met = m_stats->goalMetToday();

    m_today->setVisible(goal.isEnabled);
    // Whole minutes, rounded down: 1799 seconds show as 29, and 1800 as 30.
    m_todayMinutes->setText(
        L10n::string(QStringLiteral("%1$@ min sur %2$@"), m_stats->todaySeconds() / 60, goal.minutesPerDay));
    m_goalReached->setVisible(met);
    m_goalReachedIcon->setVisible(met);
    m_progress->setValue(static_cast<int>(std::lround(m_stats->todayProgress() * 1000.0)));
    const QColor tint = met ? StatsPalette::green() : StatsPalette::accent(palette());
    QPalette progressPalette = m_progress->palette();
    progressPalette.setColor(QPalette::Highlight, tint);
    m_progress->setPalette(progressPalette);
    const int streak = m_stats->streak();
    m_streakRow->setVisible(streak >= 1);
    m_streak->setText(L10n::stringCount(QStringLiteral("Série de %lld jours"), streak));

    {
        // Without the blockers, setting these controls would act like the user: setChecked() could
        // start a permission request or store a goal, and setTime() would give the goal a reminder
        // time even when the reminder is off. They last only to the end of this block, so later
        // edits are heard again.
        const QSignalBlocker blockGoal(m_goalToggle);
        const QSignalBlocker blockReminder(m_reminderToggle);
        const QSignalBlocker blockTime(m_timeEdit);
        m_goalToggle->setChecked(goal.isEnabled);
        // Asked to turn on, the box waits for the answer to change at all.
        if (m_answersAwaited == 0)
            m_reminderToggle->setChecked(goal.hasReminderTime());
        // Comes from the sheet's own copy and not from the goal, which has no time while the
        // reminder is off. The chosen time thus survives turning the reminder off and on again.
        m_timeEdit->setTime(m_reminderTime);
    }
    m_goalDetails->setVisible(goal.isEnabled);
    m_minutesLabel->setText(L10n::string(QStringLiteral("%1$@ minutes par jour"), goal.minutesPerDay));
    // The stepper's buttons say the goal they change, as the label beside them shows it.
    m_fewer->setAccessibleDescription(m_minutesLabel->text());
    m_more->setAccessibleDescription(m_minutesLabel->text());
    // Each button is disabled at its own limit, so the stepper shows where the range ends.
    m_fewer->setEnabled(goal.minutesPerDay > minimumMinutes);
    m_more->setEnabled(goal.minutesPerDay < maximumMinutes);
    m_reminderDetails->setVisible(goal.hasReminderTime());
    m_refusedRow->setVisible(m_permissionRefused);
    // The reminder's check box says why it stays off, and the reason is said as it shows.
    m_reminderToggle->setAccessibleDescription(m_permissionRefused ? m_refused->text() : QString());
    m_announcement->announceNotice(m_permissionRefused ? m_refused->text() : QString());

    // Must come before spokenSummary(), which reads the bars of the chart.
    m_chart->setDays(m_stats->recentDays(15), goal);
    CoreWidgets::showValue(m_totalTime, ReadingDurationText::format(m_stats->totalSeconds()));
    CoreWidgets::showValue(m_dayCount, QString::number(m_stats->readingDayCount()));
    CoreWidgets::showValue(m_booksFinished, QString::number(m_stats->booksFinishedThisYear()));
    m_saveError->setText(m_stats->saveError().value_or(QString()));
    m_saveError->setVisible(m_stats->saveError().has_value());
    setAccessibleDescription(spokenSummary());
}

QString ReadingStatsView::spokenSummary() const
{
    // What the sheet shows beyond its controls, read as it opens: a screen
    // reader reads a dialog by its name and description alone.
    QStringList parts;
    // isVisibleTo() asks whether the box would show if the sheet did. isVisible() would be false
    // during the constructor's refresh(), and the summary would lose this part.
    if (m_today->isVisibleTo(this))
        parts << L10n::string(QStringLiteral("%1$@ : %2$@."), m_today->title(), m_todayMinutes->text());
    if (m_streakRow->isVisibleTo(this))
        parts << m_streak->text() + QLatin1Char('.');
    QStringList totals;
    // Reads the labels and not the store, so what is spoken matches what is shown.
    for (const QLabel *value : { m_totalTime, m_dayCount, m_booksFinished })
        totals << L10n::string(QStringLiteral("%1$@ : %2$@"), value->accessibleName(), value->text());
    parts << L10n::string(QStringLiteral("%1$@ : %2$@."), L10n::string(QStringLiteral("Depuis le début")),
        totals.join(QStringLiteral(", ")));
    QStringList days;
    for (const ReadingChart::Bar &bar : m_chart->bars()) {
        // Days under one minute are left out to keep the speech short: 59 seconds is skipped, 60
        // is read. When no day remains, the sentence says that there was no reading.
        if (bar.seconds >= 60)
            days << bar.accessibleText;
    }
    parts << L10n::string(QStringLiteral("%1$@ : %2$@."), m_chart->accessibleName(),
        days.isEmpty() ? L10n::string(QStringLiteral("aucune lecture")) : days.join(QStringLiteral(", ")));
    return parts.join(QLatin1Char(' '));
}

void ReadingStatsView::setGoalEnabled(bool on)
{
    if (!m_stats)
        return;
    // Starts from the stored goal and changes one field, so the minutes and the reminder time
    // survive switching the goal off and on.
    ReadingGoal goal = m_stats->goal();
    goal.isEnabled = on;
    m_stats->setGoal(goal);
    // After setGoal(), because the reminder is given the store and must find the new goal in it.
    reschedule();
}

void ReadingStatsView::stepMinutes(int direction)
{
    if (!m_stats)
        return;
    ReadingGoal goal = m_stats->goal();
    // A step that would pass a limit lands on the limit itself, so a goal that isn't a multiple of
    // the step still reaches both ends.
    goal.minutesPerDay = direction > 0 ? std::min<qint64>(goal.minutesPerDay + minutesStep, maximumMinutes)
                                       : std::max<qint64>(goal.minutesPerDay - minutesStep, minimumMinutes);
    m_stats->setGoal(goal);
    // The pending reminder's body names the minutes: it follows the stepper.
    reschedule();
    // Said, as the figure beside the stepper is seen changing.
    m_announcement->announce(L10n::string(QStringLiteral("%1$@ minutes par jour"), goal.minutesPerDay));
}

void ReadingStatsView::turnReminderOff()
{
    if (!m_stats || !m_reminder)
        return;
    // Clears the hour and the minute together, as the two form one setting. m_reminderTime is left
    // alone and will be offered again the next time the reminder is turned on.
    ReadingGoal goal = m_stats->goal();
    goal.reminderHour.reset();
    goal.reminderMinute.reset();
    m_stats->setGoal(goal);
    // With no time left in the goal there is nothing to rearm, so the pending reminder is
    // cancelled directly.
    m_reminder->cancel();
}

void ReadingStatsView::askForReminder()
{
    // Reached both from the box asking to be turned on and from its toggled signal. Without a
    // store or a reminder, no question is asked and the count of awaited answers stays as it is.
    if (!m_stats || !m_reminder)
        return;
    // The time is kept at once; the box shows the reminder on once the
    // desktop says it can notify.
    ++m_answersAwaited;
    // Storing the time notifies, and refresh() runs while the count is already raised, so it shows
    // the time controls but leaves the check box alone. Raising the count afterwards would let
    // that refresh tick the box before the answer.
    storeReminderTime(m_reminderTime);
    // The answer is taken even when the sheet has closed meanwhile.
    QPointer<ReadingStatsView> view(this);
    // A QPointer turns null when its object is deleted. The callback holds these three instead of
    // this, and checks them before use, because the answer may come after the sheet, the store or
    // the reminder is gone.
    QPointer<ReadingStatsStore> stats(m_stats);
    QPointer<GoalReminder> reminder(m_reminder);
    m_reminder->requestAuthorization(m_reminder, [view, stats, reminder](bool allowed) {
        // The store is settled before the sheet is told. A refresh() caused by the setGoal() below
        // still finds the answer awaited and doesn't touch the box; answered() then lowers the
        // count and refreshes with the final goal.
        if (stats && reminder) {
            if (allowed) {
                reminder->rearm(*stats);
            } else {
                // Reads the goal again instead of keeping the one from the time of asking, so
                // minutes changed while the question was open are not undone. Only the reminder
                // time is withdrawn.
                ReadingGoal goal = stats->goal();
                goal.reminderHour.reset();
                goal.reminderMinute.reset();
                stats->setGoal(goal);
            }
        }
        if (view)
            view->answered(allowed);
    });
}

void ReadingStatsView::answered(bool allowed)
{
    // Questions can overlap: with two open, the first answer leaves 1 and the box goes on waiting
    // for the second. The count never drops below 0.
    m_answersAwaited = std::max(0, m_answersAwaited - 1);
    // Refused, the box stays as it was: only the reason is said.
    if (!allowed)
        m_reminderToggle->keepOff();
    // Holds until the next answer, so the explanation stays on the sheet through later refreshes
    // and goes away once permission is given.
    m_permissionRefused = !allowed;
    // Needed even when nothing changed in the store: if allowed, the goal has held its time since
    // the question was asked, and this refresh is what ticks the box.
    refresh();
}

void ReadingStatsView::reminderTimeEdited(const QTime &time)
{
    if (!time.isValid())
        return;
    // Before the time is stored, because storing notifies and refresh() writes m_reminderTime back
    // into the editor: with the old value still there, the user's edit would be replaced as it is
    // made.
    m_reminderTime = time;
    storeReminderTime(time);
    reschedule();
}

// Puts the hour and the minute into the goal in one setGoal() call, so listeners never see one
// without the other. Having a time is also what marks the reminder as on, so this is called only
// for a reminder that is wanted.
void ReadingStatsView::storeReminderTime(const QTime &time)
{
    ReadingGoal goal = m_stats->goal();
    goal.reminderHour = time.hour();
    goal.reminderMinute = time.minute();
    m_stats->setGoal(goal);
}

// Call it after the goal is stored, since the reminder works from the store it is handed. Does
// nothing when either object is absent.
void ReadingStatsView::reschedule()
{
    if (m_stats && m_reminder)
        m_reminder->rearm(*m_stats);
}
