/*
 * Shows a chapter's position as a slider and three time texts, and turns slider input into seeks.
 * A drag only sets the playback's scrubbing value; the release seeks there and clears it, while
 * other value changes seek at once. In the other direction, positionChanged and rateChanged run
 * refresh(), which rereads the playback and rewrites the slider and texts.
 */
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ValueLabel.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookTime.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The slider counts tenths of a second, so that a drag is smooth and a
// release lands where the thumb is.
constexpr double ticksPerSecond = 10;
// At ten ticks a second this is 1e8 ticks, below the 2,147,483,647 a 32-bit int holds.
constexpr double longestChapter = 1e7; // seconds; keeps the tick count inside an int

// Rounds to the nearest tick, so 12.34 s gives 123, and negative times give 0. NaN and infinity
// are caught first because clamping leaves NaN as it is and std::lround has no defined result for
// it.
int toTicks(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return static_cast<int>(std::lround(std::clamp(seconds, 0.0, longestChapter) * ticksPerSecond));
}

QLabel *timeLabel(QWidget *parent, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Digits of equal width keep the text from shifting as the time runs.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(parent->font().pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

AudiobookPositionBar::AudiobookPositionBar(AudiobookPlayback *playback, QWidget *parent)
    : QWidget(parent)
    , m_playback(playback)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_elapsed(timeLabel(this, Qt::AlignLeft))
    , m_remaining(timeLabel(this, Qt::AlignHCenter))
    , m_chapterLeft(timeLabel(this, Qt::AlignRight))
{
    m_slider->setAccessibleName(L10n::string(QStringLiteral("Position dans le chapitre")));
    // A page step is 30 s (300 ticks), an arrow key 5 s (50 ticks).
    m_slider->setPageStep(toTicks(30));
    m_slider->setSingleStep(toTicks(5));
    m_elapsed->setAccessibleName(L10n::string(QStringLiteral("Temps écoulé")));
    m_remaining->setAccessibleName(L10n::string(QStringLiteral("Temps restant du livre")));
    m_chapterLeft->setAccessibleName(L10n::string(QStringLiteral("Temps restant du chapitre")));

    auto *times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(m_elapsed, 1);
    times->addWidget(m_remaining, 1);
    times->addWidget(m_chapterLeft, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_slider);
    column->addLayout(times);

    connect(m_slider, &QSlider::sliderMoved, this,
        [this](int ticks) { m_playback->setScrubbing(ticks / ticksPerSecond); });
    // The target is copied before scrubbing is cleared. A press released without any movement
    // leaves no scrubbing value, so nothing seeks.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (const std::optional<double> target = m_playback->scrubbing()) {
            m_playback->seekWithinChapter(*target);
            m_playback->setScrubbing(std::nullopt);
        }
    });
    connect(m_slider, &QSlider::valueChanged, this, &AudiobookPositionBar::valueChosen);
    connect(playback, &AudiobookPlayback::positionChanged, this, &AudiobookPositionBar::refresh);
    connect(playback, &AudiobookPlayback::rateChanged, this, &AudiobookPositionBar::refresh);
    refresh();
}

void AudiobookPositionBar::valueChosen(int ticks)
{
    // Clicks on the groove, the keyboard and assistive tools set the value
    // and seek at once; a drag waits for its release. Playback moves the
    // knob with the slider's signals blocked, so it never seeks here.
    if (m_slider->isSliderDown())
        return;
    m_playback->seekWithinChapter(ticks / ticksPerSecond);
}

void AudiobookPositionBar::refresh()
{
    const std::optional<double> duration = m_playback->chapterDuration();
    const bool known = duration && std::isfinite(*duration);
    const double elapsed = m_playback->displayedSeconds();
    m_slider->setEnabled(known);
    // During a drag the knob belongs to the user, so only the texts follow. The blocker must
    // precede setRange() too: a shorter range can clamp the value and emit valueChanged, which
    // would seek.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker blocker(m_slider);
        // At least one tick, so a chapter of 0 s still gets the range 0 to 1 rather than an empty
        // one.
        m_slider->setRange(0, known ? std::max(toTicks(*duration), toTicks(1)) : toTicks(1));
        m_slider->setValue(known ? toTicks(elapsed) : 0);
    }
    CoreWidgets::showValue(m_elapsed, AudiobookTime::text(elapsed));
    // The slider's own value counts tenths of a second: a screen reader says the time instead.
    const QString spoken = known ? L10n::string(QStringLiteral("%1$@ sur %2$@"), AudiobookTime::text(elapsed),
                               AudiobookTime::text(*duration))
                                 : QString();
    // Most position updates leave the shown text alone; assistive tools need no notice of those.
    if (m_slider->accessibleDescription() != spoken)
        m_slider->setAccessibleDescription(spoken);
    const std::optional<double> remaining = m_playback->remainingTime();
    CoreWidgets::showValue(m_remaining,
        remaining ? L10n::string(QStringLiteral("Reste %1$@"), AudiobookTime::text(*remaining)) : QString());
    // Three cases: no length leaves the text empty, a non-finite one shows the placeholder, a
    // finite one counts down. At 120 s of 300 s the last shows a minus and the text for 180 s; a
    // position past the end stays at zero.
    if (!duration)
        CoreWidgets::showValue(m_chapterLeft, QString());
    else if (!known) // "--:--": the narrator gave no usable length
        CoreWidgets::showValue(m_chapterLeft, AudiobookTime::text(*duration));
    else
        CoreWidgets::showValue(
            m_chapterLeft, QStringLiteral("-") + AudiobookTime::text(std::max(0.0, *duration - elapsed)));
}
