#include "LirabelUI/reader/widgets/ReaderToolbar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/core/widgets/GlyphIcon.h"
#include "LirabelUI/core/widgets/LabelFit.h"
#include "LirabelUI/core/widgets/PaletteIcon.h"
#include "LirabelUI/core/widgets/ShortcutKeys.h"
#include "LirabelUI/driving/widgets/DrivingIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace {

// A round swatch of the tint for its menu entry.
QIcon swatch(BookAnnotation::Tint tint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = BookAnnotation::platformColor(tint);
    color.setAlphaF(1.0f);
    painter.setBrush(color);
    painter.setPen(color.darker(130));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return QIcon(pixmap);
}

// Two panes side by side, the left one filled while the pane is shown.
QIcon paneIcon(const QColor &ink, bool filled)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(2.5, 4.5, 15, 11);
    if (filled)
        painter.fillRect(QRectF(frame.left(), frame.top(), frame.width() / 2, frame.height()), ink);
    painter.setPen(QPen(ink, 1.4));
    painter.drawRoundedRect(frame, 2, 2);
    painter.drawLine(QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()));
    return QIcon(pixmap);
}

// A three-quarter arc turned by angle degrees: the small "wait" indicator.
QIcon spinnerIcon(const QColor &ink, int angle)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(3, 3, 14, 14), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

QString text(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

} // namespace

ReaderToolbar::ReaderToolbar(QWidget *parent)
    : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAccessibleName(text("Barre d'outils du lecteur"));

    m_close = addAction(GlyphIcon::themed(this, "window-close", QStyle::SP_DialogCloseButton), text("Fermer"));
    // Ctrl+W as in every desktop reader; Escape closes the reader too.
    ShortcutKeys::assign(m_close, { QKeySequence(Qt::CTRL | Qt::Key_W) });
    connect(m_close, &QAction::triggered, this, &ReaderToolbar::closeRequested);
    addSeparator();

    m_translate = addAction(
        GlyphIcon::themed(QStringLiteral("preferences-desktop-locale"), GlyphIcon::Glyph::translate),
        text("Traduire"));
    connect(m_translate, &QAction::triggered, this, &ReaderToolbar::translateRequested);

    m_highlightMenu = new QMenu(this);
    for (const BookAnnotation::Tint tint : BookAnnotation::allTints()) {
        QAction *entry = m_highlightMenu->addAction(swatch(tint), BookAnnotation::label(tint));
        connect(entry, &QAction::triggered, this, [this, tint] { emit highlightRequested(tint); });
    }
    addMenuButton(GlyphIcon::themed(QStringLiteral("draw-highlight"), GlyphIcon::Glyph::highlighter),
        text("Surligner"), m_highlightMenu, &m_highlight);

    QWidget *spacer = new QWidget(this);
    spacer->setObjectName(QStringLiteral("spacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_bilingual = addAction(QIcon(), text("Bilingue"));
    m_bilingual->setCheckable(true);
    // Followed on its button: an assistive tool's Toggle flips the button
    // alone, a click or the action flip both. The reader may refuse the
    // pane; the mark then shows what is.
    auto *bilingualButton = qobject_cast<QToolButton *>(widgetForAction(m_bilingual));
    connect(bilingualButton, &QToolButton::toggled, this, [this, bilingualButton](bool on) {
        if (on != m_state.showingBilingual)
            emit bilingualToggled();
        const QSignalBlocker quiet(bilingualButton);
        m_bilingual->setChecked(m_state.showingBilingual);
        bilingualButton->setChecked(m_state.showingBilingual);
    });

    // The car symbol of the car screen and its offer banner.
    m_driving
        = addAction(PaletteIcon::following(DrivingIcons::icon(QStringLiteral("car"))), text("Mode voiture"));
    connect(m_driving, &QAction::triggered, this, &ReaderToolbar::drivingRequested);
    buildDrivingMenu();

    m_digests = addAction(GlyphIcon::themed(this, "audio-x-generic", QStyle::SP_MediaSeekForward), text("Résumés"));
    connect(m_digests, &QAction::triggered, this, &ReaderToolbar::digestsRequested);

    m_listenMenu = new QMenu(this);
    m_listenOriginal = m_listenMenu->addAction(QString());
    m_listenTranslation = m_listenMenu->addAction(QString());
    connect(m_listenOriginal, &QAction::triggered, this,
        [this] { emit listenRequested(ReaderNarration::Language::original); });
    connect(m_listenTranslation, &QAction::triggered, this,
        [this] { emit listenRequested(ReaderNarration::Language::translation); });
    m_listenIcon = GlyphIcon::themed(this, "audio-headphones", QStyle::SP_MediaPlay);
    m_listen = addMenuButton(m_listenIcon, text("Écouter"), nullptr, &m_listenItem);
    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        m_listen->setIcon(spinnerIcon(palette().color(QPalette::WindowText), m_spinnerAngle));
    });
    connect(m_listen, &QToolButton::clicked, this, [this] {
        if (!m_listen->menu())
            emit listenRequested(ReaderNarration::Language::original);
    });
    chainTabOrder();
    update(m_state);
}

QToolButton *ReaderToolbar::addMenuButton(
    const QIcon &icon, const QString &title, QMenu *menu, QAction **action)
{
    auto *button = new QToolButton(this);
    button->setIcon(icon);
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    if (menu) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // With or without a menu now: "Écouter" gains one with the bilingual pane.
    AccessibleMenuButton::expose(button);
    *action = addWidget(button);
    return button;
}

void ReaderToolbar::buildDrivingMenu()
{
    // A menu with a primary action: the item itself starts car mode, its
    // arrow opens the listening-language choice.
    m_drivingMenu = new QMenu(this);
    m_drivingMenu->addSection(text("Écouter en"));
    m_drivingOptions = new QActionGroup(this);
    const auto addOption = [this](const QString &label, const std::optional<QString> &code) {
        QAction *option = m_drivingMenu->addAction(label);
        option->setCheckable(true);
        option->setData(code ? QVariant(*code) : QVariant());
        m_drivingOptions->addAction(option);
        connect(option, &QAction::triggered, this, [this, code] { emit drivingLanguageChosen(code); });
    };
    addOption(text("Langue du livre"), std::nullopt);
    for (const QString &code : ReadingLanguages::supported())
        addOption(ReadingLanguages::pickerLabel(code), code);
    m_driving->setMenu(m_drivingMenu);
    if (auto *button = qobject_cast<QToolButton *>(widgetForAction(m_driving)))
        AccessibleMenuButton::expose(button);
}

bool ReaderToolbar::showsSpinner() const
{
    return m_spinner->isActive();
}

void ReaderToolbar::addDocumentWidget(QWidget *widget)
{
    if (m_documentItems)
        removeAction(m_documentItems);
    // A widget hidden on purpose would make its toolbar action invisible.
    widget->setVisible(true);
    m_documentItems = insertWidget(m_bilingual, widget);
    chainTabOrder();
    fitLabels();
}

void ReaderToolbar::chainTabOrder()
{
    // Qt leaves a toolbar's buttons out of the Tab chain, and a widget added
    // late would come first: a reader without a mouse reaches the items in
    // the order they sit. A click keeps the focus on the page.
    QWidget *previous = nullptr;
    for (QAction *item : actions()) {
        auto *button = qobject_cast<QAbstractButton *>(widgetForAction(item));
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

QAction *ReaderToolbar::action(Item item) const
{
    switch (item) {
    case Item::close:
        return m_close;
    case Item::translate:
        return m_translate;
    case Item::highlight:
        return m_highlight;
    case Item::bilingual:
        return m_bilingual;
    case Item::driving:
        return m_driving;
    case Item::digests:
        return m_digests;
    case Item::listen:
        return m_listenItem;
    }
    return nullptr;
}

void ReaderToolbar::update(const State &state)
{
    m_state = state;
    m_translate->setVisible(state.hasSelection && state.translateAvailable);
    m_highlight->setVisible(state.hasSelection);

    m_bilingual->setVisible(state.bilingualAvailable);
    m_bilingual->setChecked(state.showingBilingual);
    m_bilingual->setIcon(
        paneIcon(palette().color(state.showingBilingual ? QPalette::Highlight : QPalette::WindowText),
            state.showingBilingual));

    m_driving->setVisible(state.hasTextSource && state.drivingAvailable);
    for (QAction *option : m_drivingOptions->actions()) {
        const QVariant code = option->data();
        option->setChecked(
            state.drivingLanguage ? code.toString() == *state.drivingLanguage : !code.isValid());
    }
    m_digests->setVisible(state.hasTextSource && state.digestsAvailable);

    m_listenItem->setVisible(state.hasTextSource && !state.hasNarration);
    // While listening is prepared the control keeps the keys that pressed
    // it (a second press starts nothing) and says it prepares.
    m_listen->setEnabled(!state.carModeShown);
    updateListenControl();
    if (state.showingBilingual) {
        m_listenOriginal->setText(state.bookLanguageTitle);
        m_listenTranslation->setText(state.translationLanguageTitle);
        m_listen->setMenu(m_listenMenu);
        m_listen->setPopupMode(QToolButton::InstantPopup);
    } else {
        m_listen->setMenu(nullptr);
        m_listen->setPopupMode(QToolButton::DelayedPopup);
    }
    fitLabels();
    relayout();
}

void ReaderToolbar::relayout()
{
    // A toolbar outside a main window does not lay its items out again when
    // their visibility changes: items shown late would stay hidden until the
    // next resize.
    layout()->invalidate();
    if (isVisible())
        layout()->setGeometry(rect());
}

void ReaderToolbar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    fitLabels();
    relayout();
}

void ReaderToolbar::fitLabels()
{
    // A toolbar hides what does not fit, and its overflow menu cannot hold
    // the menu buttons: a narrow reader would lose "Surligner" or "Écouter".
    // The items give up their labels one at a time where the room is short,
    // the plainest symbols first, and keep their icons; the names stay in
    // the tooltips and for assistive tools. Every item counts, shown or not,
    // so selecting text or starting to listen never takes a label away.
    int iconsOnly = 2 * contentsMargins().left() + 8;
    const auto items = actions();
    for (QAction *item : items) {
        auto *button = qobject_cast<QToolButton *>(widgetForAction(item));
        if (!button)
            iconsOnly += item->isSeparator() ? 8 : 0;
        else
            iconsOnly += button->iconSize().width() + 20 + layout()->spacing();
    }
    QList<QToolButton *> buttons;
    QList<int> costs;
    for (QAction *item : { m_close, m_documentItems, m_driving, m_listenItem, m_highlight, m_translate,
             m_digests, m_bilingual }) {
        auto *button = item ? qobject_cast<QToolButton *>(widgetForAction(item)) : nullptr;
        if (!button)
            continue;
        buttons << button;
        // "Écouter" keeps its own title while it turns as a plain indicator.
        const QString title = button == m_listen ? L10n::string(QStringLiteral("Écouter")) : button->text();
        costs << (title.isEmpty() ? 0 : button->fontMetrics().horizontalAdvance(title) + 6);
    }
    const QList<bool> shown = LabelFit::shown(costs, width() - iconsOnly);
    m_bareButtons.clear();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (!shown[i])
            m_bareButtons.insert(buttons[i]);
        if (buttons[i] != m_listen)
            buttons[i]->setToolButtonStyle(shown[i] ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    updateListenControl();
}

void ReaderToolbar::updateListenControl()
{
    // As a plain button the control is a small turning indicator while
    // listening is prepared; the menu form keeps its title.
    const bool spins = m_state.isPreparingNarration && !m_state.showingBilingual;
    if (spins && !m_spinner->isActive()) {
        m_spinner->start();
        m_listen->setIcon(spinnerIcon(palette().color(QPalette::WindowText), m_spinnerAngle));
    } else if (!spins && m_spinner->isActive()) {
        m_spinner->stop();
        m_listen->setIcon(m_listenIcon);
    }
    m_listen->setToolButtonStyle(
        spins || m_bareButtons.contains(m_listen) ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    m_listen->setText(L10n::string(QStringLiteral("Écouter")));
    m_listen->setAccessibleName(L10n::string(QStringLiteral("Écouter")));
    m_listen->setAccessibleDescription(
        m_state.isPreparingNarration ? L10n::string(QStringLiteral("Préparation…")) : QString());
}
