/*
 * Shows a voice picker for each language, with sample playback for the languages in use. The whole
 * column is derived from the settings and m_voices: rebuild throws it away and draws it again
 * whenever either changes. A choice travels from the combo through a queued setVoice into
 * AppSettings, whose change signal triggers the rebuild. Voices are read when the view is shown
 * and when the application becomes active again. One narrator at a time is kept in m_preview, and
 * it is stopped on a new sample, a new choice, hiding or destruction.
 */
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/settings/VoiceChoices.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString displayName(const QString &language)
{
    return ReadingLanguages::displayName(language, L10n::locale());
}

// Three cases: a choice with a voice uses that voice's own label; without one, an empty value is
// the system voice, and any other value is an identifier that no listed voice answers to.
QString choiceLabel(const VoiceChoices::Choice &choice)
{
    if (choice.voice)
        return choice.voice->label();
    return choice.value.isEmpty() ? L10n::string(QStringLiteral("Voix du système"))
                                  : L10n::string(QStringLiteral("Voix indisponible — système utilisé"));
}

} // namespace

// Members are initialised in the order the class declares them, so m_listsSystemVoices tests
// voices before the next member moves it away. Swapping the two declarations would make that test
// read a moved-from function.
NarrationVoiceSettingsView::NarrationVoiceSettingsView(
    AppSettings *settings, VoiceSource voices, SampleNarratorFactory makeNarrator, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_listsSystemVoices(!voices)
    , m_voiceSource(voices ? std::move(voices) : VoiceSource(&SystemNarrator::availableVoices))
    , m_makeNarrator(std::move(makeNarrator))
{
    // The default factory wraps the sentence in a single segment, because SystemNarrator takes a
    // list of them.
    if (!m_makeNarrator) {
        m_makeNarrator = [](const QString &text, const QString &language) -> std::unique_ptr<Narrator> {
            NarrationSegment segment;
            segment.text = text;
            return std::make_unique<SystemNarrator>(QList<NarrationSegment> { segment }, language);
        };
    }
    setWindowTitle(L10n::string(QStringLiteral("Voix de narration")));
    const auto scrolling = FormParts::scrollingColumn(this);
    m_content = scrolling.content;
    m_sections = scrolling.column;

    connect(settings, &AppSettings::narrationVoicesChanged, this, &NarrationVoiceSettingsView::rebuild);
    connect(settings, &AppSettings::nativeLanguageChanged, this, &NarrationVoiceSettingsView::rebuild);
    connect(settings, &AppSettings::translationLanguageChanged, this, &NarrationVoiceSettingsView::rebuild);
    // Coming back to the window (after installing a voice) reads the list again.
    qApp->installEventFilter(this);
    // Draws the first version with m_voices still empty; showEvent reads the voices.
    rebuild();
}

// Silences a sample still being spoken before m_preview is destroyed. Defining the destructor here
// also lets the header leave Narrator as a forward declaration.
NarrationVoiceSettingsView::~NarrationVoiceSettingsView()
{
    stopPreview();
}

// Installed on the application object, this sees the events of every widget, so the cheap type
// test comes first. It only observes: the event is passed on, never swallowed.
bool NarrationVoiceSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ApplicationStateChange && watched == qApp && isVisible()
        && QGuiApplication::applicationState() == Qt::ApplicationActive)
        reloadVoices();
    return QWidget::eventFilter(watched, event);
}

// Spontaneous shows come from the window system, such as restoring a minimised window, and do not
// reload.
void NarrationVoiceSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reloadVoices();
}

// There is no spontaneous test here, so a hide coming from the window system stops the sample too.
void NarrationVoiceSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopPreview();
}

// Works in two passes: it draws at once with what the source returns now, then, for system voices
// only, asks for a refresh and reads the same source again. A source passed in by the caller is
// read just once.
void NarrationVoiceSettingsView::reloadVoices()
{
    m_voices = m_voiceSource();
    rebuild();
    if (!m_listsSystemVoices)
        return;
    // espeak-ng's list is read again off the GUI thread; a voice installed
    // since then shows once it is in.
    SystemNarrator::refreshAvailableVoices(this, [this] {
        QList<NarrationVoice> fresh = m_voiceSource();
        // Skipping an unchanged list spares a rebuild, which would delete a picker the user may
        // have open.
        if (fresh == m_voices)
            return;
        m_voices = std::move(fresh);
        rebuild();
    });
}

// Stops the narrator but keeps it, so preview() still returns it afterwards. It is null until the
// first sample.
void NarrationVoiceSettingsView::stopPreview()
{
    if (m_preview)
        m_preview->stop();
}

QComboBox *NarrationVoiceSettingsView::makePicker(const QString &language, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("voice-") + language);
    // Named for what it chooses; its entry is its value.
    combo->setAccessibleName(L10n::string(QStringLiteral("Voix de narration : %1$@"), displayName(language)));
    const auto stored = m_settings->voiceIdentifier(language);
    for (const auto &choice : VoiceChoices::pickerChoices(language, stored, m_voices))
        combo->addItem(choiceLabel(choice), choice.value);
    // With nothing stored this looks for the empty value. findData gives -1 for a value not in the
    // list, and max(0, -1) then selects the first entry.
    combo->setCurrentIndex(std::max(0, combo->findData(stored.value_or(QString()))));
    connect(combo, &QComboBox::activated, this, [this, combo, language](int index) {
        // Read now and passed by value: by the time the queued call runs, another rebuild may
        // already have deleted this combo.
        const QString value = combo->itemData(index).toString();
        // Rebuilding from inside the combo's own signal would delete it.
        QMetaObject::invokeMethod(
            this, [this, language, value] { setVoice(language, value); }, Qt::QueuedConnection);
    });
    return combo;
}

// Must not run from inside a signal of one of the column's own widgets, since it deletes them on
// the spot. Pointers obtained from picker() or sampleButton() are dead after it.
void NarrationVoiceSettingsView::rebuild()
{
    // Deleting a layout item does not delete its widget, so both are freed. The closing stretch
    // has no widget, and deleting null does nothing. Immediate deletion also means the object
    // names below are never held by old and new widgets together.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList inUse
        = VoiceChoices::languagesInUse(m_settings->nativeLanguage(), m_settings->translationLanguage());
    for (const QString &language : inUse) {
        auto section = FormParts::section(displayName(language), {}, m_content);
        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->addRow(displayName(language), makePicker(language, section.widget));
        section.rows->addLayout(form);
        auto *sample = new QPushButton(FormParts::icon(this, "media-playback-start", QStyle::SP_MediaPlay),
            L10n::string(QStringLiteral("Écouter un extrait")), section.widget);
        sample->setObjectName(QStringLiteral("sample-") + language);
        sample->setAccessibleName(
            L10n::string(QStringLiteral("Écouter un extrait : %1$@"), displayName(language)));
        // With no voice listed for the language there is nothing to play.
        sample->setEnabled(!VoiceChoices::voicesOf(language, m_voices).isEmpty());
        connect(sample, &QPushButton::clicked, this, [this, language] { playSample(language); });
        section.rows->addWidget(sample, 0, Qt::AlignLeft);
        m_sections->addWidget(section.widget);
    }

    const QStringList others = VoiceChoices::otherLanguages(m_settings->narrationVoices(), m_voices, inUse);
    if (!others.isEmpty()) {
        auto section = FormParts::section({}, {}, m_content);
        auto *toggle = new QToolButton(section.widget);
        toggle->setText(L10n::string(QStringLiteral("Autres langues")));
        toggle->setAccessibleName(toggle->text());
        toggle->setCheckable(true);
        // The open state lives in a member because the button itself is replaced at each rebuild;
        // otherwise picking a voice in this group would fold it.
        toggle->setChecked(m_othersOpen);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(m_othersOpen ? Qt::DownArrow : Qt::RightArrow);
        toggle->setAutoRaise(true);
        section.rows->addWidget(toggle);
        // One container for all the rows, so folding is a single setVisible. These rows have
        // pickers but no sample button.
        auto *body = new QWidget(section.widget);
        auto *form = new QFormLayout(body);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const QString &language : others)
            form->addRow(displayName(language), makePicker(language, body));
        body->setVisible(m_othersOpen);
        section.rows->addWidget(body);
        connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
            m_othersOpen = open;
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
        });
        m_sections->addWidget(section.widget);
    }

    auto notes = FormParts::section({}, {}, m_content);
    for (const char *text : { "Chaque langue garde son narrateur pour les livres, leur traduction et les "
                              "résumés audio. Le choix est aussi "
                              "utilisé en mode voiture.",
             "Les voix proposées sont celles disponibles sur cet appareil. Les voix améliorées sont "
             "indiquées dans la "
             "liste.",
             "Pour ajouter des voix : Réglages du système › Accessibilité › Contenu énoncé › Voix système." })
        notes.rows->addWidget(FormParts::noteLabel(L10n::string(QString::fromUtf8(text)), notes.widget));
    m_sections->addWidget(notes.widget);
    m_sections->addStretch(1);
}

// Finds the combo by the name makePicker gave it, folded group included; returns null when the
// language has no row.
QComboBox *NarrationVoiceSettingsView::picker(const QString &language) const
{
    return m_content->findChild<QComboBox *>(QStringLiteral("voice-") + language);
}

QPushButton *NarrationVoiceSettingsView::sampleButton(const QString &language) const
{
    return m_content->findChild<QPushButton *>(QStringLiteral("sample-") + language);
}

// An empty identifier becomes nullopt, which clears the stored choice and leaves the language to
// the system voice.
void NarrationVoiceSettingsView::setVoice(const QString &language, const QString &identifier)
{
    stopPreview();
    m_settings->setVoiceIdentifier(identifier.isEmpty() ? std::nullopt : std::optional(identifier), language);
}

// Stops the old narrator before the assignment destroys it. The voice is looked up at each play,
// so the sample follows the latest choice, and it is set before start.
void NarrationVoiceSettingsView::playSample(const QString &language)
{
    stopPreview();
    m_preview = m_makeNarrator(
        ReadingLanguages::sampleSentence(language), ReadingLanguages::primarySubtag(language));
    m_preview->setVoiceIdentifier(m_settings->voice(language, m_voices));
    m_preview->start(std::nullopt);
}
