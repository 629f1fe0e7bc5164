#include "LirabelUI/translation/widgets/TranslationPane.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "LirabelUI/translation/widgets/EmptyStateView.h"
#include "LirabelUI/translation/widgets/LanguageMenu.h"
#include "LirabelUI/translation/widgets/PaneNoticeBar.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace Kit = TranslationWidgetKit;

namespace {

// The label property that holds a row's original sentence, shown on hover.
const char *const originalSentence = "originalSentence";

// A row's look: the spoken row on a light yellow, pending rows in grey.
QString rowStyle(bool spoken, const std::optional<QColor> &textColor)
{
    QString style = QStringLiteral("QLabel { border-radius: 6px; padding: 6px; ");
    if (spoken)
        style += QStringLiteral("background-color: rgba(255, 204, 0, 77); ");
    if (textColor)
        style += QStringLiteral("color: %1; ").arg(textColor->name());
    return style + QLatin1Char('}');
}
} // namespace

TranslationPane::TranslationPane(
    BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_controller(new TranslationPaneController(page, std::move(translator), this))
{
    setAccessibleName(L10n::string(QStringLiteral("Traduction du passage")));
    setMinimumWidth(240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    // Above the rows, never scrolled away: what went wrong is seen where
    // the user looks after acting, with its retry beside it.
    m_notice = new PaneNoticeBar(this);
    connect(m_notice, &PaneNoticeBar::retryRequested, m_controller, &TranslationPaneController::retry);
    layout->addWidget(m_notice);
    layout->addWidget(buildBody(), 1);

    connect(
        m_controller, &TranslationPaneController::languageSelected, this, &TranslationPane::languageSelected);
    connect(
        m_controller, &TranslationPaneController::refreshRequested, this, &TranslationPane::refreshRequested);
    connect(
        m_controller, &TranslationPaneController::engineRefusedChanged, this, &TranslationPane::updateHeader);
    connect(m_controller, &TranslationPaneController::nothingToTranslate, this, [this] {
        showNotice(L10n::string(
            QStringLiteral("Rien à envoyer au modèle : chaque phrase de ce passage est déjà traduite.")));
    });
    connect(page, &BilingualPage::revisionChanged, this, &TranslationPane::rebuildRows);
    connect(page, &BilingualPage::rowsChanged, this, [this] {
        updateRowTexts();
        updateHeader();
    });
    connect(page, &BilingualPage::isWorkingChanged, this, [this] {
        if (m_page->isWorking())
            showNotice(QString());
        updateHeader();
    });
    connect(page, &BilingualPage::targetLanguageChanged, this, &TranslationPane::updateHeader);
    connect(page, &BilingualPage::failureChanged, this, &TranslationPane::updateNotice);
    connect(page, &BilingualPage::isLoadingChanged, this, [this] {
        updateBody();
        updateHeader();
    });
    rebuildRows();
    updateNotice();
}

TranslationPane::~TranslationPane() = default;

TranslationPaneController *TranslationPane::controller() const
{
    return m_controller;
}

QSize TranslationPane::sizeHint() const
{
    return QSize(380, 600);
}

QWidget *TranslationPane::buildHeader()
{
    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);

    m_languageButton = new QToolButton(header);
    m_languageButton->setObjectName(QStringLiteral("languageButton"));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_languageButton->setAutoRaise(true);
    m_languageButton->setFont(Kit::font(font(), 0.95, QFont::DemiBold));
    m_languageMenu = new LanguageMenu(m_languageButton);
    m_languageButton->setMenu(m_languageMenu);
    AccessibleMenuButton::expose(m_languageButton);
    connect(m_languageMenu, &LanguageMenu::languagePicked, m_controller,
        &TranslationPaneController::selectLanguage);
    layout->addWidget(m_languageButton);
    layout->addStretch(1);

    m_progress = new QProgressBar(header);
    m_progress->setRange(0, 0); // busy
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    m_progress->setAccessibleName(L10n::string(QStringLiteral("Traduction en cours")));
    layout->addWidget(m_progress);
    m_stopButton = new QPushButton(L10n::string(QStringLiteral("Arrêter")), header);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setFont(Kit::font(font(), 0.85));
    m_stopButton->setAccessibleName(m_stopButton->text());
    connect(m_stopButton, &QPushButton::clicked, m_controller, &TranslationPaneController::stop);
    layout->addWidget(m_stopButton);
    m_doneMark = new QLabel(header);
    m_doneMark->setObjectName(QStringLiteral("doneMark"));
    m_doneMark->setPixmap(
        Kit::tinted(Kit::icon("emblem-ok-symbolic", QStyle::SP_DialogApplyButton), Kit::doneColor(), 16));
    m_doneMark->setAccessibleName(L10n::string(QStringLiteral("Passage entièrement traduit")));
    m_doneMark->setToolTip(m_doneMark->accessibleName());
    layout->addWidget(m_doneMark);

    auto *actions = new QToolButton(header);
    m_actionsButton = actions;
    actions->setObjectName(QStringLiteral("actionsButton"));
    actions->setIcon(Kit::icon("view-more-symbolic", QStyle::SP_FileDialogDetailedView));
    actions->setPopupMode(QToolButton::InstantPopup);
    actions->setAutoRaise(true);
    actions->setAccessibleName(L10n::string(QStringLiteral("Actions de traduction")));
    actions->setToolTip(actions->accessibleName());
    auto *menu = new QMenu(actions);
    m_retranslateAction
        = menu->addAction(QString(), m_controller, [this] { m_controller->startOnDevice(true); });
    m_wholeBookAction = menu->addAction(L10n::string(QStringLiteral("Traduire tout le livre")), m_controller,
        &TranslationPaneController::startPassageEngine);
    m_wholeBookAction->setVisible(false);
    menu->addAction(L10n::string(QStringLiteral("Actualiser le passage")), m_controller,
        &TranslationPaneController::refresh);
    actions->setMenu(menu);
    AccessibleMenuButton::expose(actions);
    layout->addWidget(actions);
    return header;
}

QWidget *TranslationPane::buildBody()
{
    m_body = new QStackedWidget(this);
    m_body->addWidget(new EmptyStateView(Kit::icon("format-justify-left-symbolic", QStyle::SP_FileIcon),
        L10n::string(QStringLiteral("Rien à traduire ici")),
        L10n::string(QStringLiteral("Tourne la page : le volet suit la lecture.")), m_body));
    m_scroll = SheetScroll::make(m_body);
    m_scroll->setObjectName(QStringLiteral("rowsScroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(m_scroll);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(14, 14, 14, 14);
    columnLayout->setSpacing(14);
    auto *rows = new QWidget(column);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(14);
    columnLayout->addWidget(rows);

    columnLayout->addStretch(1);
    m_scroll->setWidget(column);
    m_body->addWidget(m_scroll);
    return m_body;
}

void TranslationPane::setPassageEngine(std::unique_ptr<PassageEngine> engine)
{
    m_controller->setPassageEngine(std::move(engine));
    m_wholeBookAction->setVisible(m_controller->hasPassageEngine());
}

void TranslationPane::setNarrationFocus(const std::optional<NarrationFocus> &focus)
{
    if (focus == m_focus)
        return;
    m_focus = focus;
    markSpokenRow();
}

QLabel *TranslationPane::rowLabel(int id) const
{
    return m_rowLabels.value(id);
}

void TranslationPane::rebuildRows()
{
    showNotice(QString()); // said of the passage that was there
    // This runs for every page turned: labels are kept from one passage to
    // the next, since a new label costs a style sheet parsed and a polish
    // where a kept one only takes new text.
    const QList<BilingualPage::Row> &rows = m_page->rows();
    QHash<int, QLabel *> labels;
    for (const BilingualPage::Row &row : rows) {
        QLabel *label = m_rowLabels.take(row.id);
        if (!label) {
            label = CoreWidgets::plainLabel(QString(), this, QStringLiteral("row%1").arg(row.id));
            label->installEventFilter(this);
        }
        labels.insert(row.id, label);
    }
    qDeleteAll(m_rowLabels);
    m_rowLabels = labels;
    // Rows come in the passage's order, so the kept labels already are in it.
    for (int index = 0; index < rows.size(); ++index) {
        QLabel *label = m_rowLabels.value(rows[index].id);
        if (m_rowsLayout->indexOf(label) < 0)
            m_rowsLayout->insertWidget(index, label);
    }
    // Tab goes down the rows in the passage's order, after the header and
    // the notice: a label kept from the last passage sits anywhere in the chain.
    QWidget *previous = m_notice->findChild<QPushButton *>(QStringLiteral("retryButton"));
    for (const BilingualPage::Row &row : rows) {
        QLabel *label = m_rowLabels.value(row.id);
        QWidget::setTabOrder(previous, label);
        previous = label;
    }
    m_spokenRow.reset();
    updateBody();
    updateRowTexts();
    updateHeader();
    markSpokenRow();
}

void TranslationPane::updateRowTexts()
{
    const std::optional<int> spoken = m_page->rowID(m_focus);
    for (const BilingualPage::Row &row : m_page->rows()) {
        QLabel *label = m_rowLabels.value(row.id);
        if (!label)
            continue;
        const bool narratedTranslation = spoken == row.id && m_focus && m_focus->translation;
        const bool translated = narratedTranslation || row.isTranslated();
        // A notice (a page without text) is final as it is, like a translation.
        const bool settled = translated || row.isNotice;
        label->setText(narratedTranslation ? *m_focus->translation : row.translation.value_or(row.source));
        // Translations can be selected; the source stands in, in italics, until one comes.
        QFont rowFont = Kit::font(font(), 1.15);
        rowFont.setItalic(!settled);
        if (label->font() != rowFont)
            label->setFont(rowFont);
        label->setTextInteractionFlags(
            settled ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction);
        // A translation is a Tab stop (Qt gives a selectable label the
        // click's focus alone): read and selected without a mouse.
        label->setFocusPolicy(settled ? Qt::StrongFocus : Qt::NoFocus);
        // Setting a style sheet parses and polishes again even when it is the same.
        const QString style = rowStyle(
            spoken == row.id, settled ? std::nullopt : std::optional<QColor>(Kit::secondaryColor(this)));
        if (label->styleSheet() != style)
            label->setStyleSheet(style);
        label->setAccessibleName(label->text());
        // The original sentence on hover (see eventFilter); not a tooltip of
        // the label's own, which a screen reader would read, markup and all,
        // as the row's description.
        label->setProperty(originalSentence, translated ? row.source : QString());
        const QString description
            = spoken == row.id ? L10n::string(QStringLiteral("Phrase en cours de lecture")) : QString();
        if (label->accessibleDescription() != description)
            label->setAccessibleDescription(description);
    }
}

bool TranslationPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->property(originalSentence).isValid())
        return QWidget::eventFilter(watched, event);
    // Escaped: book text is never read as markup.
    const QString original = watched->property(originalSentence).toString();
    if (original.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), Qt::convertFromPlainText(original),
            static_cast<QWidget *>(watched));
    return true;
}

void TranslationPane::updateHeader()
{
    const QString name = ReadingLanguages::displayName(m_page->targetLanguage());
    m_languageButton->setText(name);
    m_languageButton->setAccessibleName(L10n::string(QStringLiteral("Langue de traduction : %1$@"), name));
    m_languageMenu->setCurrentLanguage(m_page->targetLanguage());
    const bool working = m_page->isWorking();
    // A passage on its way is work already: the pane that opens on a page
    // full of text never says first that there is nothing to translate.
    m_progress->setVisible(working || awaitingRows());
    m_stopButton->setVisible(working);
    m_doneMark->setVisible(!working && !m_page->rows().isEmpty() && m_page->pendingRows().isEmpty());
    m_retranslateAction->setText(m_controller->engineRefused()
            ? L10n::string(QStringLiteral("Réessayer la traduction"))
            : L10n::string(QStringLiteral("Retraduire cette page")));
}

bool TranslationPane::awaitingRows() const
{
    return m_page->rows().isEmpty() && m_page->isLoading();
}

void TranslationPane::updateBody()
{
    m_body->setCurrentIndex(m_page->rows().isEmpty() && !m_page->isLoading() ? 0 : 1);
}

void TranslationPane::updateNotice()
{
    if (m_showingNotice)
        return;
    const std::optional<QString> &failure = m_page->failure();
    if (failure) {
        m_notice->showFailure(*failure);
        return;
    }
    // The keys leave a retry that goes with its bar for the menu that offers
    // it too, rather than for whatever control comes next.
    if (m_notice->isAncestorOf(window()->focusWidget()))
        m_actionsButton->setFocus(Qt::OtherFocusReason);
    m_notice->clear();
}

void TranslationPane::showNotice(const QString &text)
{
    // A notice is said of the passage and the moment it was asked for; what
    // happens next (a run, a new passage) takes its place.
    m_showingNotice = !text.isEmpty();
    if (m_showingNotice)
        m_notice->showNotice(text);
    else
        updateNotice();
}

void TranslationPane::markSpokenRow()
{
    const std::optional<int> spoken = m_page->rowID(m_focus);
    updateRowTexts();
    const bool moved = spoken != m_spokenRow;
    m_spokenRow = spoken;
    if (!moved || !spoken)
        return;
    // Once laid out, the spoken row is brought to the middle of the view.
    QTimer::singleShot(0, this, [this, id = *spoken] {
        QLabel *label = m_rowLabels.value(id);
        if (!label || m_spokenRow != id)
            return;
        const int centre = label->mapTo(m_scroll->widget(), QPoint(0, label->height() / 2)).y();
        m_scroll->verticalScrollBar()->setValue(centre - m_scroll->viewport()->height() / 2);
    });
}

void TranslationPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // not a window coming back from the taskbar
        m_controller->shown();
}

void TranslationPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_controller->hidden();
}
