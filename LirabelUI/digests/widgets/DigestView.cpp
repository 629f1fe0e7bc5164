/*
 * Lets the user choose a plan, run a generation and play stored digests, in one dialog. The
 * pickers write m_plan, and the button labels, the stored-version shortcut and each new job read
 * it. Changes in the store, the meter, the settings or the model client arrive as signals and lead
 * to the refresh methods, which recompute what is visible from current state. A running job
 * reports through setProgress and showFailure, and a non-empty m_progress is what blocks a second
 * start. The widgets must be built before any refresh runs, because the refresh methods use them
 * unchecked.
 */
#include "LirabelUI/digests/widgets/DigestView.h"

#include "LanguageModel/LLMClient.h"
#include "LanguageModel/Money.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestScriptRow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The French source text is itself the lookup key, so editing a literal here also changes the key.
// It is decoded as UTF-8 because the keys contain accents.
QString tr10n(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

// The label starts empty and callers fill it in later. Plain text keeps a model name or message
// containing "<" from being read as markup.
QLabel *secondaryLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Failure messages land here too, hence plain text and wrapping. The colour is fixed by the style
// sheet and does not follow the palette.
QLabel *warningLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c05a00;"));
    return label;
}

// Stores each enum value as an int in the item's data. setPlan finds entries by that int and
// pickersChanged casts it back, so the order of the list can change without breaking either.
template <typename E> void fillPicker(QComboBox *picker, const QList<E> &values)
{
    for (E value : values)
        picker->addItem(title(value), int(value));
}

} // namespace

DigestView::DigestView(qint64 bookID, const QString &title, const std::optional<QString> &author,
    AppSettings *settings, DigestStore *store, LanguageModel::UsageMeter *meter,
    ReadingLocationStore *locations, DigestGenerationJob::TextProvider text, ClientFactory makeClient,
    QWidget *parent)
    : QDialog(parent)
    , m_bookID(bookID)
    , m_title(title)
    , m_author(author)
    , m_settings(settings)
    , m_store(store)
    , m_meter(meter)
    , m_locations(locations)
    , m_text(std::move(text))
    , m_notesCache(std::make_shared<DigestNotesCache>())
    , m_modelClient(new DigestModelClient(settings, std::move(makeClient), this))
{
    setWindowTitle(tr10n("Résumés"));
    setAccessibleName(tr10n("Résumés"));
    // On a small or scaled screen the sheet stays on it; its sections scroll.
    ScreenFit::resize(this, QSize(640, 720));
    // This comes before the connections and refreshes below, which dereference the widgets it
    // creates.
    buildLayout();

    if (m_store) {
        // Loading happens before the connection, so a change signalled during the call itself is
        // not heard; the explicit refreshList at the end of the constructor draws what is there by
        // then.
        m_store->load(m_bookID);
        connect(m_store, &DigestStore::scriptsChanged, this, [this] {
            refreshActions();
            refreshList();
        });
    }
    if (m_meter) {
        connect(m_meter, &LanguageModel::UsageMeter::spentThisMonthChanged, this, &DigestView::refreshModel);
        connect(m_meter, &LanguageModel::UsageMeter::monthlyCapUSDChanged, this, &DigestView::refreshModel);
    }
    // The generate button depends on the client as well, so both sections are refreshed before
    // listeners are told that the check is over.
    connect(m_modelClient, &DigestModelClient::clientMade, this, [this] {
        refreshModel();
        refreshActions();
        emit modelCheckedChanged();
    });
    if (m_settings) {
        // Moving the picker writes the same language back to the settings through the picker's own
        // handler. The exchange stops there, because setting an index that is already current
        // emits nothing. A language absent from the picker leaves the selection as it was.
        connect(m_settings, &AppSettings::nativeLanguageChanged, this, [this] {
            const int index = m_languagePicker->findData(m_settings->nativeLanguage());
            if (index >= 0)
                m_languagePicker->setCurrentIndex(index);
        });
    }
    // These first calls put the widgets in a consistent state, with empty sections hidden, before
    // the client is known.
    refreshModel();
    refreshActions();
    refreshList();
    // Comes last so that clientMade is already connected, however quickly the client is made.
    m_modelClient->refresh();
}

// Creates all the widgets once and connects the pickers and buttons; texts and visibility that
// depend on state are left to the refresh methods. The order matters around the pickers: they are
// filled, then set, and only then connected.
void DigestView::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch();
    auto *close = new QPushButton(
        QIcon::fromTheme(QStringLiteral("window-close"), style()->standardIcon(QStyle::SP_DialogCloseButton)),
        tr10n("Fermer"), this);
    close->setAccessibleName(tr10n("Fermer"));
    connect(close, &QPushButton::clicked, this, &DigestView::accept);
    top->addWidget(close);
    outer->addLayout(top);

    // The close button sits in the outer layout, outside the scroll area, so it stays reachable
    // however far the sections are scrolled.
    auto *scroll = SheetScroll::make(this);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Model.
    auto *modelGroup = new QGroupBox(tr10n("Modèle"), content);
    m_modelBox = modelGroup;
    auto *modelLayout = new QVBoxLayout(modelGroup);
    auto *nameRow = new QHBoxLayout;
    m_modelName = new QLabel(modelGroup);
    m_modelName->setTextFormat(Qt::PlainText);
    m_modelID = new QLabel(modelGroup);
    m_modelID->setTextFormat(Qt::PlainText);
    m_modelID->setForegroundRole(QPalette::PlaceholderText);
    nameRow->addWidget(m_modelName);
    nameRow->addStretch();
    nameRow->addWidget(m_modelID);
    modelLayout->addLayout(nameRow);
    m_modelNote = secondaryLabel(modelGroup);
    modelLayout->addWidget(m_modelNote);
    layout->addWidget(modelGroup);
    m_noModel = warningLabel(content);
    m_noModel->setText(QStringLiteral("⚠ ")
        + tr10n("Aucun modèle configuré. Renseigne un point d'accès dans les réglages — LM Studio sur le Mac "
                "suffit."));
    layout->addWidget(m_noModel);

    // What to tell.
    auto *planGroup = new QGroupBox(tr10n("Quoi raconter"), content);
    auto *form = new QFormLayout(planGroup);
    m_scopePicker = new QComboBox(planGroup);
    fillPicker(m_scopePicker, allDigestScopes());
    m_formatPicker = new QComboBox(planGroup);
    fillPicker(m_formatPicker, allDigestFormats());
    m_anglePicker = new QComboBox(planGroup);
    fillPicker(m_anglePicker, allDigestAngles());
    m_languagePicker = new QComboBox(planGroup);
    // The item data is the language code, which is what the settings store; the label is for
    // display only.
    for (const QString &code : ReadingLanguages::supported())
        m_languagePicker->addItem(ReadingLanguages::pickerLabel(code), code);
    const std::pair<QComboBox *, const char *> pickers[] { { m_scopePicker, "Portée" },
        { m_formatPicker, "Format" }, { m_anglePicker, "Angle" }, { m_languagePicker, "Langue du résumé" } };
    for (const auto &[picker, label] : pickers) {
        picker->setAccessibleName(tr10n(label));
        form->addRow(tr10n(label), picker);
    }
    if (m_settings) {
        const int index = m_languagePicker->findData(m_settings->nativeLanguage());
        // findData gives -1 for a language not in the list, and the first entry is then shown. As
        // the picker is not connected yet, this fallback is not written to the settings.
        m_languagePicker->setCurrentIndex(std::max(0, index));
    }
    // Must run before the connections below. The argument is m_plan itself, so a handler firing
    // after the scope changed would overwrite the format and angle still to be read. That handler
    // would also call refreshActions, whose buttons do not exist yet.
    setPlan(m_plan);
    for (QComboBox *picker : { m_scopePicker, m_formatPicker, m_anglePicker })
        connect(picker, &QComboBox::currentIndexChanged, this, &DigestView::pickersChanged);
    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, [this] {
        if (m_settings)
            m_settings->setNativeLanguage(m_languagePicker->currentData().toString());
    });
    layout->addWidget(planGroup);

    // Actions.
    auto *actions = new QGroupBox(content);
    auto *actionLayout = new QVBoxLayout(actions);
    auto *generateRow = new QHBoxLayout;
    m_generateButton = new QPushButton(actions);
    m_generateButton->setIcon(
        QIcon::fromTheme(QStringLiteral("media-record"), style()->standardIcon(QStyle::SP_MediaPlay)));
    connect(m_generateButton, &QPushButton::clicked, this, &DigestView::generate);
    m_minutesLabel = new QLabel(actions);
    m_minutesLabel->setForegroundRole(QPalette::PlaceholderText);
    generateRow->addWidget(m_generateButton, 1);
    generateRow->addWidget(m_minutesLabel);
    actionLayout->addLayout(generateRow);
    m_listenExisting = new QPushButton(
        QIcon::fromTheme(QStringLiteral("audio-headphones")), tr10n("Écouter la version existante"), actions);
    m_listenExisting->setAccessibleName(tr10n("Écouter la version existante"));
    // The script is looked up again at the click, so a digest removed or replaced since the last
    // refresh is not played from an old copy.
    connect(m_listenExisting, &QPushButton::clicked, this, [this] {
        if (m_store) {
            if (const auto script = m_store->script(m_bookID, m_plan))
                listen(*script);
        }
    });
    actionLayout->addWidget(m_listenExisting);
    m_progressRow = new QWidget(actions);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_progressRow);
    // An empty range makes the bar a busy indicator; the actual step is told by the label beside
    // it.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(80);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(tr10n("Génération en cours"));
    m_progressLabel = secondaryLabel(m_progressRow);
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(m_progressLabel, 1);
    actionLayout->addWidget(m_progressRow);
    m_failureLabel = warningLabel(actions);
    actionLayout->addWidget(m_failureLabel);
    m_keptNotesLabel = secondaryLabel(actions);
    actionLayout->addWidget(m_keptNotesLabel);
    layout->addWidget(actions);

    // Stored digests.
    auto *storedGroup = new QGroupBox(tr10n("Déjà produits"), content);
    m_storedBox = storedGroup;
    m_storedRows = new QVBoxLayout(storedGroup);
    m_storedRows->setSpacing(2);
    layout->addWidget(storedGroup);
    // Takes the spare height, so the groups stay packed at the top when the content is shorter
    // than the sheet.
    layout->addStretch();
}

// Once the pickers are connected, each index that changes runs pickersChanged, which rebuilds
// m_plan from all three pickers. In between, m_plan can mix new and old choices, for example the
// new scope with the old format, but it equals the given plan after the last picker. The argument
// must therefore not refer to m_plan at that stage.
void DigestView::setPlan(const DigestPlan &plan)
{
    m_plan = plan;
    m_scopePicker->setCurrentIndex(m_scopePicker->findData(int(plan.scope)));
    m_formatPicker->setCurrentIndex(m_formatPicker->findData(int(plan.format)));
    m_anglePicker->setCurrentIndex(m_anglePicker->findData(int(plan.angle)));
}

// Reads all three pickers whichever one moved, so the plan cannot drift from what is shown. The
// actions follow because whether a stored version exists depends on the plan.
void DigestView::pickersChanged()
{
    m_plan = DigestPlan { DigestScope(m_scopePicker->currentData().toInt()),
        DigestFormat(m_formatPicker->currentData().toInt()),
        DigestAngle(m_anglePicker->currentData().toInt()) };
    refreshActions();
}

// Shows the model box or the warning, never both. Called again whenever the client, the month's
// spending or the cap changes.
void DigestView::refreshModel()
{
    // Until the client is made, neither the model nor the missing-model warning shows.
    const auto client = m_modelClient->client();
    const bool checked = m_modelClient->isChecked();
    m_modelBox->setVisible(checked && client);
    m_noModel->setVisible(checked && !client);
    // The labels keep their old texts here, which does no harm since the box holding them is
    // hidden.
    if (!client)
        return;
    const auto &descriptor = client->descriptor();
    m_modelName->setText(descriptor.displayName);
    m_modelID->setText(descriptor.model);
    QString note;
    if (descriptor.location == LanguageModel::LLMDescriptor::Location::localNetwork) {
        // A model on the local network gets this note whatever its price, and the spending note is
        // not considered. For other models, a free one, a missing meter or a cap of 0 leaves the
        // note empty and hidden.
        note = QStringLiteral("⌂ ") + tr10n("Sur ton réseau — aucun coût, rien ne sort de la maison");
    } else if (!descriptor.isFree() && m_meter && m_meter->monthlyCapUSD() > 0) {
        // Spending concerns priced models only.
        note = L10n::string(QStringLiteral("Dépensé ce mois : %1$@ $ sur %2$@ $"),
            LanguageModel::formatAmount(m_meter->spentThisMonth()),
            LanguageModel::formatAmount(m_meter->monthlyCapUSD()));
    }
    m_modelNote->setText(note);
    m_modelNote->setVisible(!note.isEmpty());
}

// Derives the whole action section from m_plan, m_progress, m_failure, the store and the client.
// Code that changes one of these must call it, or the buttons show an outdated state.
void DigestView::refreshActions()
{
    const bool stored = m_store && m_store->script(m_bookID, m_plan);
    const QString label = stored ? tr10n("Régénérer") : tr10n("Générer");
    m_generateButton->setText(label);
    m_generateButton->setAccessibleName(label);
    m_minutesLabel->setText(
        L10n::string(QStringLiteral("~%1$@ min"), QString::number(minutes(m_plan.format))));
    m_generateButton->setEnabled(!m_progress && m_modelClient->client());
    m_listenExisting->setVisible(stored);
    m_progressRow->setVisible(bool(m_progress));
    if (m_progress)
        m_progressLabel->setText(progressText(*m_progress));
    m_failureLabel->setVisible(bool(m_failure));
    if (m_failure)
        m_failureLabel->setText(QStringLiteral("⚠ ") + *m_failure);
    // The count is not reset when a new generation starts, so it only means something together
    // with a failure. With a failure and 0 notes, nothing is promised; 1 has its own singular
    // sentence.
    const bool showKept = m_failure && m_keptNotes > 0;
    m_keptNotesLabel->setVisible(showKept);
    if (showKept) {
        m_keptNotesLabel->setText(m_keptNotes == 1
                ? tr10n("Une partie du livre est déjà lue. Relancer reprendra là.")
                : L10n::string(QStringLiteral("%1$@ parties du livre sont déjà lues. Relancer reprendra là."),
                    QString::number(m_keptNotes)));
    }
}

// The store's list can hold other books' digests, so it is filtered by book. Without a store the
// result is empty, which hides the stored group.
QList<DigestScript> DigestView::bookScripts() const
{
    QList<DigestScript> scripts;
    if (m_store) {
        for (const DigestScript &script : m_store->scripts()) {
            if (script.bookID == m_bookID)
                scripts.append(script);
        }
    }
    return scripts;
}

// Rebuilds every row from scratch instead of comparing old and new.
void DigestView::refreshList()
{
    const QList<DigestScript> scripts = bookScripts();
    m_storedBox->setVisible(!scripts.isEmpty());
    // Taking index 0 until nothing is left empties the layout. The layout item does not own its
    // widget, so both are deleted, the widget first while the item can still give it.
    while (QLayoutItem *item = m_storedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DigestScript &script : scripts) {
        auto *row = new DigestScriptRow(script, scriptDetails(script), m_storedBox);
        connect(row, &DigestScriptRow::listenRequested, this, &DigestView::listen);
        // The script is captured by value for the queued call, because the reference points into a
        // row that will be gone once the list is rebuilt.
        connect(row, &DigestScriptRow::deleteRequested, this, [this](const DigestScript &doomed) {
            // Deleting rebuilds the rows, this one included: leave its signal first.
            QMetaObject::invokeMethod(
                this,
                [this, doomed] {
                    if (m_store)
                        m_store->remove(doomed);
                },
                Qt::QueuedConnection);
        });
        m_storedRows->addWidget(row);
    }
}

// The duration is the script's own, whereas the label beside the generate button uses the format's
// nominal minutes, so the two can differ.
QString DigestView::scriptDetails(const DigestScript &script)
{
    return L10n::string(QStringLiteral("%1$@ · %2$@ min · %3$@"), title(script.plan.angle),
               QString::number(script.minutes()), script.model)
        + QStringLiteral(" · ") + ReadingLanguages::shortCode(script.spokenLanguage());
}

QString DigestView::progressText(const DigestGenerator::Progress &progress)
{
    switch (progress.stage) {
    case DigestGenerator::Progress::Stage::preparing:
        return tr10n("Lecture du livre…");
    case DigestGenerator::Progress::Stage::summarising:
        // The index counts from 0, so index 0 with a total of 5 reads as part 1 of 5.
        return L10n::string(QStringLiteral("Notes de lecture %1$@ sur %2$@…"),
            QString::number(progress.index + 1), QString::number(progress.total));
    case DigestGenerator::Progress::Stage::writing:
        return tr10n("Écriture du script…");
    }
    // Reached only for a value outside the three stages; the line is then blank.
    return {};
}

// Does nothing without a client or a store, or while a generation runs. The check is needed
// besides the disabled button because this method can be called directly.
void DigestView::generate()
{
    const auto client = m_modelClient->client();
    if (!client || m_progress || !m_store)
        return;
    // Cleared before setProgress, whose refresh then hides the previous failure and its kept-notes
    // line.
    m_failure.reset();
    setProgress(DigestGenerator::Progress::preparing());

    // The plan and the language are read here, once: a picker moved while the
    // book's text loads changes nothing of this generation.
    DigestGenerationJob::Order order { client, m_plan, m_bookID, m_title, m_author,
        m_settings ? m_settings->nativeLanguage() : QStringLiteral("fr"), m_text, m_notesCache };
    auto *job = new DigestGenerationJob(std::move(order), m_store, m_meter);
    // Using this screen as the connection's context drops the handlers if it is destroyed before
    // the job ends.
    connect(job, &DigestGenerationJob::progressChanged, this,
        [this](const DigestGenerator::Progress &progress) { setProgress(progress); });
    connect(job, &DigestGenerationJob::succeeded, this, [this](const DigestScript &script) {
        // Ends the running state first, so the button is usable again before the player opens and
        // before generationEnded is heard.
        setProgress(std::nullopt);
        // A screen already closed shows nothing more; the script is saved all the same.
        if (isVisible())
            listen(script);
        emit generationEnded();
    });
    connect(job, &DigestGenerationJob::failed, this, &DigestView::showFailure);
    // Started only after all signals are connected, so an early result or failure is not lost.
    job->start();
}

// The message and count are stored before setProgress, because its refresh is what puts them on
// screen.
void DigestView::showFailure(const QString &message, int keptNotes)
{
    m_failure = message;
    m_keptNotes = keptNotes;
    setProgress(std::nullopt);
    emit generationEnded();
}

// Changes to m_progress go through here so that the buttons and the progress row are refreshed
// with it.
void DigestView::setProgress(const std::optional<DigestGenerator::Progress> &progress)
{
    m_progress = progress;
    refreshActions();
}

// One player at a time: opening another closes the current one.
void DigestView::listen(const DigestScript &script)
{
    if (m_playback)
        m_playback->close();
    m_playback = new DigestPlaybackView(script, m_title, m_locations, m_settings, this);
    // Closing deletes the dialog, and m_playback, being a QPointer, then becomes null by itself.
    // The playback dialog holds its own script copy, so it survives a rebuild of the row that
    // asked for it.
    m_playback->setAttribute(Qt::WA_DeleteOnClose);
    m_playback->setWindowModality(Qt::WindowModal);
    m_playback->show();
}
