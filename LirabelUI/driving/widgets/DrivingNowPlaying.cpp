/*
 * Shows the current item as a centred stack of labels, each hidden when it has nothing to say,
 * except the title. refresh() pulls everything from DrivingMode; the band connects to no signal
 * itself, so its owner must call it after a change of mode or width. Title, second line and notice
 * are kept in full beside the cut text on their labels, and the accessors return the full version.
 * The static helpers do the measuring and wording and touch no members.
 */
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingSpinner.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel *makeLabel(QWidget *parent, double scale, QFont::Weight weight, const QString &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // titles and notices come from books and engines
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

} // namespace

// The labels and the announcer must exist before the refresh() at the end, which writes to them
// all.
DrivingNowPlaying::DrivingNowPlaying(DrivingMode *mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_spinner(new DrivingSpinner(this))
    , m_title(makeLabel(this, 2.0, QFont::DemiBold, QStringLiteral("white")))
    , m_second(makeLabel(this, 1.3, QFont::DemiBold, QStringLiteral("rgba(255, 255, 255, 160)")))
    , m_badge(makeLabel(this, 1.1, QFont::DemiBold, QStringLiteral("rgba(255, 255, 255, 160)")))
    , m_notice(makeLabel(this, 1.0, QFont::Normal, QStringLiteral("#ff9f0a")))
    , m_noticeAnnouncement(new SpokenAnnouncement(this))
{
    m_spinner->setAccessibleName(L10n::string(QStringLiteral("Préparation")));
    m_title->setWordWrap(true);
    m_notice->setWordWrap(true);
    // Copying the label's own font keeps its 1.1 scale and weight while the family changes.
    QFont mono = m_badge->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_badge->setFont(mono);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(6);
    column->addStretch();
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_second);
    column->addWidget(m_badge);
    column->addWidget(m_notice);
    column->addStretch();
    refresh();
}

// "EN → FR" splits into two codes and gives "... traduit en ...". A single code gives just its
// language's name, and three or more are joined by commas.
QString DrivingNowPlaying::spokenBadge(const QString &badge)
{
    // "EN → FR": each code by its language's name, the arrow as words.
    QStringList names;
    for (const QString &code : badge.split(QStringLiteral(" → "))) {
        // A code that matches no supported language is spoken as it stands.
        QString name = code;
        for (const QString &language : ReadingLanguages::supported()) {
            if (ReadingLanguages::shortCode(language) == code) {
                name = ReadingLanguages::displayName(language).toLower();
                break;
            }
        }
        names << name;
    }
    if (names.size() == 2)
        return L10n::string(QStringLiteral("%1$@ traduit en %2$@"), names[0], names[1]);
    return names.join(QStringLiteral(", "));
}

// The floor decides up to a height of about 400: 300 gives 72, raised to 96, while 900 gives 216.
int DrivingNowPlaying::heightFor(int available)
{
    return std::max(int(std::lround(0.24 * available)), 96);
}

// Measures with the same word wrapping as the labels and searches by halves for the cut, so a long
// text needs few measurements. The width must be the one the label will really get, or the line
// count will differ on screen.
QString DrivingNowPlaying::elidedToLines(
    const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    // As high as that many lines, measured the same way (a line's height is
    // not its spacing from the next, which a sum of spacings would miss).
    const int allowed = metrics
                            .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                QStringList(lines, QStringLiteral("X")).join(QLatin1Char('\n')))
                            .height();
    const auto fits = [&](const QString &candidate) {
        return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, candidate).height()
            <= allowed;
    };
    // A width of zero or less cannot be measured against, so the text comes back uncut.
    if (width <= 0 || fits(text))
        return text;
    // The longest prefix that still fits with its ellipsis.
    qsizetype low = 0;
    // low is a length taken to fit and nothing above high does. If 6 of 10 characters fit, the
    // tries are 5 (fits), 8 (too long), 6 (fits) and 7 (too long), which leaves 6.
    qsizetype high = text.size();
    while (low < high) {
        // Rounds up on purpose: with low 4 and high 5, rounding down would try 4 again and never
        // end.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(text.left(middle).trimmed() + QChar(0x2026)))
            low = middle;
        else
            high = middle - 1;
    }
    // When not even one character fits, low stays 0 and the ellipsis stands alone.
    return text.left(low).trimmed() + QChar(0x2026);
}

void DrivingNowPlaying::refresh()
{
    const auto current = m_mode->queue().current();
    m_spinner->setVisible(m_mode->isPreparing());
    // 48 is the layout's left and right margins of 24; change them together. The floor of 200
    // covers the time before layout, when the width is not yet real.
    const int room = std::max(width() - 48, 200);
    m_fullTitle = current ? current->title : L10n::string(QStringLiteral("Rien en file"));
    m_title->setText(elidedToLines(m_fullTitle, m_title->fontMetrics(), room, 2));
    CoreWidgets::setPlainToolTip(m_title, m_fullTitle);

    // The chapter wins over the item's subtitle, and without either the line is hidden so that it
    // takes no height.
    m_fullSecond.clear();
    if (const auto chapter = m_mode->currentChapter())
        m_fullSecond = *chapter;
    else if (current)
        m_fullSecond = current->subtitle;
    m_second->setVisible(!m_fullSecond.isEmpty());
    // One line: the full text stays available as the tooltip.
    m_second->setText(
        m_second->fontMetrics().elidedText(m_fullSecond, Qt::ElideRight, std::max(width() - 48, 200)));
    CoreWidgets::setPlainToolTip(m_second, m_fullSecond);

    const auto badge = m_mode->languageBadge();
    m_badge->setVisible(badge.has_value());
    // The badge is never cut, so badgeText() can read it back from the label.
    m_badge->setText(badge.value_or(QString()));
    // A label is read by its name alone: the name carries the languages, in words.
    m_badge->setAccessibleName(badge
            ? L10n::string(QStringLiteral("Langue de lecture audio : %1$@"), spokenBadge(*badge))
            : L10n::string(QStringLiteral("Langue de lecture audio")));
    m_badge->setAccessibleDescription(badge.value_or(QString()));

    // A narration that cannot be heard says why where the driver looks.
    const NarrationState &state = m_mode->state();
    // A failure message takes the place of the mode's own notice; the two are never shown
    // together.
    const auto notice = state.kind() == NarrationState::Kind::failed ? std::optional(state.failureMessage())
                                                                     : m_mode->notice();
    m_notice->setVisible(notice.has_value());
    m_fullNotice = notice.value_or(QString());
    m_notice->setText(elidedToLines(m_fullNotice, m_notice->fontMetrics(), room, 2));
    CoreWidgets::setPlainToolTip(m_notice, m_fullNotice);
    // The driver does not look: a notice is said as it comes.
    m_noticeAnnouncement->announceNotice(m_fullNotice);
}

QString DrivingNowPlaying::titleText() const
{
    return m_fullTitle;
}

// isVisibleTo(this) tells whether the line would show once the band does, so these accessors also
// work while the screen is closed.
QString DrivingNowPlaying::secondLine() const
{
    return m_second->isVisibleTo(this) ? m_fullSecond : QString();
}

QString DrivingNowPlaying::badgeText() const
{
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

QString DrivingNowPlaying::noticeText() const
{
    return m_notice->isVisibleTo(this) ? m_fullNotice : QString();
}

bool DrivingNowPlaying::isSpinning() const
{
    return m_spinner->isVisibleTo(this);
}
