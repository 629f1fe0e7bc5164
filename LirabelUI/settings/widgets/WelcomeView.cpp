/*
 * Runs the welcome as a window-modal dialog with a header, a scrolled stack of pages and a
 * navigation bar. m_steps decides which step is current and which come before and after it; the
 * buttons change it, then showStep() brings the title, page, buttons and counter in line.
 * showStep() ends in tellStep(), which sets the accessible description and announces a newly
 * reached step, though on the last step it first waits for the summary to be whole. Leaving goes
 * through finish(), which acts once, while reject() and closeEvent() hold back other ways of
 * closing.
 */
#include "LirabelUI/settings/widgets/WelcomeView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"
#include "LirabelUI/settings/widgets/WelcomeLibraryPage.h"
#include "LirabelUI/settings/widgets/WelcomePages.h"
#include "LirabelUI/settings/widgets/WelcomeReadyPage.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

using Step = WelcomeSteps::Step;

WelcomeView::WelcomeView(AppSettings *settings, ConnectionStore *connection, UnifiedLibrary *library,
    std::function<void()> onFinish, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_onFinish(std::move(onFinish))
    , m_announcement(new SpokenAnnouncement(this))
{
    setWindowModality(Qt::WindowModal);
    // CustomizeWindowHint lets the title bar's hints be chosen one by one, which is what allows
    // the close button to be left out.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    ScreenFit::resize(this, QSize(660, 640));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 16, 6);
    m_title = FormParts::plainLabel(QString(), this);
    m_title->setFont(FormParts::scaledFont(m_title->font(), 1.1, QFont::DemiBold));
    header->addWidget(m_title, 1);
    m_skip = new QPushButton(FormParts::icon(this, "go-last", QStyle::SP_MediaSkipForward),
        L10n::string(QStringLiteral("Passer")), this);
    m_skip->setAccessibleName(L10n::string(QStringLiteral("Passer")));
    // Push buttons in a QDialog are auto-default, so with the focus here Return would skip the
    // welcome instead of pressing m_forward, the default button. m_back is set the same way.
    m_skip->setAutoDefault(false);
    connect(m_skip, &QPushButton::clicked, this, &WelcomeView::finish);
    header->addWidget(m_skip);
    layout->addLayout(header);

    auto *scroll = SheetScroll::make(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 12, 24, 24);
    m_pages = new QStackedWidget(page);
    m_pages->setMinimumWidth(520);
    m_pages->setMaximumWidth(560);
    pageLayout->addWidget(m_pages, 1, Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(page);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll, 1);

    m_library = new WelcomeLibraryPage(library, m_pages);
    m_calibre = new WelcomeCalibrePage(settings, connection, m_pages);
    m_ready = new WelcomeReadyPage(settings, connection, library, m_pages);
    m_pageOf
        = { { Step::welcome, WelcomePages::welcomePage(settings, m_pages) }, { Step::library, m_library },
              { Step::calibre, m_calibre }, { Step::model, WelcomePages::modelPage(settings, m_pages) },
              { Step::voices, WelcomePages::voicesPage(m_pages) }, { Step::ready, m_ready } };
    // Each step gets its page in the stack, even one that m_steps currently leaves out, so
    // toggling Calibre creates and destroys nothing. A step from allSteps() needs an entry in
    // m_pageOf, since value() gives a null page for a missing key.
    for (const Step step : WelcomeSteps::allSteps())
        m_pages->addWidget(m_pageOf.value(step));
    connect(m_library, &WelcomeLibraryPage::calibreToggled, this, &WelcomeView::setWantsCalibre);

    auto *bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto *navigation = new QHBoxLayout(bar);
    navigation->setContentsMargins(16, 10, 16, 10);
    m_back = new QPushButton(L10n::string(QStringLiteral("Retour")), bar);
    m_back->setAccessibleName(m_back->text());
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &WelcomeView::goBack);
    navigation->addWidget(m_back);
    navigation->addStretch(1);
    m_counter = new QLabel(bar);
    m_counter->setTextFormat(Qt::PlainText);
    QFont digits = FormParts::scaledFont(m_counter->font(), 0.9);
    digits.setStyleHint(QFont::Monospace);
    m_counter->setFont(digits);
    navigation->addWidget(m_counter);
    navigation->addStretch(1);
    m_forward = new QPushButton(bar);
    m_forward->setDefault(true);
    connect(m_forward, &QPushButton::clicked, this, &WelcomeView::goForward);
    navigation->addWidget(m_forward);
    layout->addWidget(bar);

    // Comes last because showStep() uses the widgets made above. The dialog is not visible yet, so
    // this first call sets the description without announcing anything.
    showStep();
}

// The choice can change which steps exist, so showStep() runs again to update the counter and
// buttons although the current step stays. The library page is told too, as a caller other than
// its own signal may make the choice.
void WelcomeView::setWantsCalibre(bool wants)
{
    m_steps.setWantsCalibre(wants);
    m_library->setWantsCalibre(wants);
    showStep();
}

void WelcomeView::goBack()
{
    if (const auto previous = m_steps.previousStep()) {
        m_steps.setStep(*previous);
        showStep();
    }
}

void WelcomeView::goForward()
{
    if (const auto next = m_steps.nextStep()) {
        m_steps.setStep(*next);
        showStep();
        return;
    }
    finish();
}

void WelcomeView::finish()
{
    if (m_finished)
        return;
    // Set before accept() and the callback, so a finish() called again from either returns at once
    // and closeEvent() no longer refuses. The setting is also stored before m_onFinish runs.
    m_finished = true;
    m_settings->setHasCompletedWelcome(true);
    accept();
    if (m_onFinish)
        m_onFinish();
}

// QDialog::reject() is not called: Escape either finishes the welcome, with the accepted result,
// or does nothing. isHidden() tells whether the button itself was hidden by showStep(), whatever
// the visibility of the dialog around it.
void WelcomeView::reject()
{
    // Escape is "Passer", where it shows; the last step ends only with "Commencer".
    if (!m_skip->isHidden())
        finish();
}

// A close request from the window system is refused until finish() has run.
void WelcomeView::closeEvent(QCloseEvent *event)
{
    if (!m_finished)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void WelcomeView::showStep()
{
    const Step step = m_steps.step();
    // Read before the text is replaced below, to find out whether the button changes its name.
    const QString forwardBefore = m_forward->text();
    const QString title = WelcomeSteps::title(step);
    setWindowTitle(title);
    m_title->setText(title);
    m_pages->setCurrentWidget(m_pageOf.value(step));
    // refresh() also resets isComplete(), so it must run before the check below; otherwise a
    // second visit would tell the previous summary.
    if (step == Step::ready)
        m_ready->refresh();
    m_back->setVisible(m_steps.previousStep().has_value());
    m_skip->setVisible(step != Step::ready);
    const QString forward = step == Step::ready ? L10n::string(QStringLiteral("Commencer"))
                                                : L10n::string(QStringLiteral("Suivant"));
    m_forward->setText(forward);
    m_forward->setAccessibleName(forward);
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_steps.position()).arg(m_steps.count()));
    m_counter->setAccessibleName(L10n::string(QStringLiteral("Étape %1$@ sur %2$@"),
        QString::number(m_steps.position()), QString::number(m_steps.count())));

    // True, for example, when Return on "Suivant" leads to the last step and the button under the
    // focus becomes "Commencer". The first call finds an empty text, which is not a renaming.
    const bool forwardRenamed = !forwardBefore.isEmpty() && forwardBefore != forward && m_forward->hasFocus();
    // Drops a wait left by an earlier visit to the last step; it would otherwise speak for
    // whatever step is shown when the summary completes, or speak twice.
    QObject::disconnect(m_whenReadyComplete);
    // The last step says what is ready once its last row is known.
    if (step == Step::ready && !m_ready->isComplete()) {
        // Disconnects itself on first use, so one visit is told once. forwardRenamed is kept by
        // value because the old button text is gone by then.
        m_whenReadyComplete = connect(m_ready, &WelcomeReadyPage::completed, this, [this, forwardRenamed] {
            QObject::disconnect(m_whenReadyComplete);
            tellStep(forwardRenamed);
        });
        return;
    }
    tellStep(forwardRenamed);
}

void WelcomeView::tellStep(bool forwardRenamed)
{
    const QString step = L10n::string(QStringLiteral("%1$@, étape %2$@ sur %3$@. %4$@"),
        WelcomeSteps::title(m_steps.step()), QString::number(m_steps.position()),
        QString::number(m_steps.count()), m_pages->currentWidget()->accessibleDescription());
    // Set even when nothing is announced below, so the description keeps the right position and
    // count after a step is added or removed.
    setAccessibleDescription(step);
    // Opening, the welcome is read whole with its description; a choice
    // that adds or removes a step leaves the step shown unsaid.
    const bool told = std::exchange(m_toldStep, m_steps.step()) == m_steps.step();
    // m_toldStep is empty at construction, so the first step is recorded but not announced, the
    // dialog being hidden. Toggling Calibre on the library step then finds the same step recorded
    // and stays silent.
    if (!isVisible() || told)
        return;
    m_announcement->announce(forwardRenamed ? step + QLatin1Char(' ')
                + L10n::string(QStringLiteral("Le bouton devient « %1$@ »."), m_forward->text())
                                            : step);
}
