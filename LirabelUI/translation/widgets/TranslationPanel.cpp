/*
 * Shows the translation of one text in a window-modal dialog and lets the reader keep it in the
 * vocabulary. The state lives in the translator's phase: its signals lead to update(), which sets
 * the blocks from that phase, so none depends on what was shown before. User actions go the other
 * way, to the translator or the vocabulary store. The panel itself keeps m_saved, whether its last
 * add succeeded, and m_announced, the last result spoken. Closing passes through done(), which
 * resets the translator.
 */
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/SheetScroll.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/LanguageMenu.h"
#include "LirabelUI/translation/widgets/SheetHeader.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace Kit = TranslationWidgetKit;
using Kind = SentenceTranslationPhase::Kind;

namespace {
// An icon beside a line of text, as one row; the icon is named for a screen
// reader and labels the text.
QWidget *iconLine(const QPixmap &icon, const QString &iconName, QLabel *text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *image = new QLabel(line);
    image->setPixmap(icon);
    image->setAccessibleName(iconName);
    image->setAlignment(Qt::AlignTop);
    layout->addWidget(image);
    // The text may come with another parent; the line takes it over, so hiding or deleting the
    // line covers the text too.
    text->setParent(line);
    layout->addWidget(text, 1);
    image->setBuddy(text);
    return line;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = CoreWidgets::plainLabel(text, parent);
    // Scaled from the parent's font, so the parent has to have its font before the caption is
    // made.
    label->setFont(Kit::font(parent->font(), 0.85, QFont::DemiBold));
    Kit::makeSecondary(label);
    return label;
}
} // namespace

TranslationPanel::TranslationPanel(SentenceTranslator *translator, VocabularyStore *vocabulary, qint64 bookID,
    const QString &bookTitle, QWidget *parent)
    : QDialog(parent)
    , m_translator(translator)
    , m_vocabulary(vocabulary)
    , m_bookID(bookID)
    , m_bookTitle(bookTitle)
{
    // Set before buildToolbar(), which reads windowTitle() for the header's heading.
    setWindowTitle(L10n::string(QStringLiteral("Traduction")));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    resize(560, 440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildToolbar());

    auto *scroll = SheetScroll::make(this);
    auto *column = new QWidget(scroll);
    column->setMaximumWidth(600);
    auto *blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(20, 16, 20, 16);
    blocks->setSpacing(18);

    m_sourceBlock = new QWidget(column);
    auto *sourceLayout = new QVBoxLayout(m_sourceBlock);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(4);
    sourceLayout->addWidget(caption(L10n::string(QStringLiteral("Texte original")), m_sourceBlock));
    m_sourceText = CoreWidgets::plainLabel(QString(), m_sourceBlock, QStringLiteral("sourceText"));
    m_sourceText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    sourceLayout->addWidget(m_sourceText);
    blocks->addWidget(m_sourceBlock);

    m_translatingBlock = new QWidget(column);
    auto *translatingLayout = new QHBoxLayout(m_translatingBlock);
    translatingLayout->setContentsMargins(0, 0, 0, 0);
    translatingLayout->setSpacing(8);
    auto *busy = new QProgressBar(m_translatingBlock);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    busy->setAccessibleName(L10n::string(QStringLiteral("Traduction en cours")));
    translatingLayout->addWidget(busy);
    QLabel *translating = caption(L10n::string(QStringLiteral("Traduction…")), m_translatingBlock);
    // Replaces the small bold font that caption() gave with the panel's own; the secondary tone
    // stays.
    translating->setFont(font());
    translatingLayout->addWidget(translating, 1);
    blocks->addWidget(m_translatingBlock);

    m_doneBlock = new QWidget(column);
    auto *doneLayout = new QVBoxLayout(m_doneBlock);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->setSpacing(4);
    m_languageCaption = caption(QString(), m_doneBlock);
    doneLayout->addWidget(m_languageCaption);
    m_translationText = CoreWidgets::plainLabel(QString(), m_doneBlock, QStringLiteral("translationText"));
    m_translationText->setFont(Kit::font(font(), 1.35));
    m_translationText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Comes after the interaction flags, because setting those resets the focus policy to one that
    // Tab skips.
    m_translationText->setFocusPolicy(Qt::StrongFocus);
    // Labelled by its language, the translation (as the failure, by its
    // icon) is not read again with the panel's texts when the panel shows or
    // comes back: it is said once, as it comes.
    m_languageCaption->setBuddy(m_translationText);
    doneLayout->addWidget(m_translationText);
    doneLayout->addSpacing(2);
    // The column lends the caption its font; iconLine() then moves the label into the note.
    m_cacheNote = iconLine(Kit::tinted(Kit::icon("media-flash-symbolic", QStyle::SP_BrowserReload),
                               palette().color(QPalette::PlaceholderText), 14),
        L10n::string(QStringLiteral("Cache")),
        caption(L10n::string(QStringLiteral("Déjà traduit — servi depuis le cache")), column), m_doneBlock);
    m_cacheNote->setObjectName(QStringLiteral("cacheNote"));
    doneLayout->addWidget(m_cacheNote);
    blocks->addWidget(m_doneBlock);

    m_failureText = CoreWidgets::plainLabel(QString(), column, QStringLiteral("failureText"));
    QPalette warning = m_failureText->palette();
    warning.setColor(QPalette::WindowText, Kit::warningColor());
    m_failureText->setPalette(warning);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failedBlock = iconLine(Kit::tinted(Kit::icon("dialog-warning-symbolic", QStyle::SP_MessageBoxWarning),
                                 Kit::warningColor(), 16),
        L10n::string(QStringLiteral("Attention")), m_failureText, column);
    blocks->addWidget(m_failedBlock);

    m_addButton = new QPushButton(column);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    connect(m_addButton, &QPushButton::clicked, this, &TranslationPanel::addToVocabulary);
    blocks->addWidget(m_addButton, 0, Qt::AlignLeft);
    m_saveFailure = CoreWidgets::plainLabel(
        L10n::string(QStringLiteral("Le passage n'a pas pu être enregistré dans le carnet.")), column,
        QStringLiteral("saveFailure"));
    m_saveFailure->setPalette(warning);
    m_saveFailure->setAccessibleName(m_saveFailure->text());
    // Stays hidden until addToVocabulary() finds a failed write.
    m_saveFailure->hide();
    blocks->addWidget(m_saveFailure);

    m_statusLine = CoreWidgets::plainLabel(QString(), column, QStringLiteral("statusLine"));
    m_statusLine->setFont(Kit::font(font(), 0.9));
    Kit::makeSecondary(m_statusLine);
    blocks->addWidget(m_statusLine);
    blocks->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    // Made before the update() below, which can reach it at once through announceResult() if the
    // translator already has a result.
    m_announcement = new SpokenAnnouncement(this);
    connect(translator, &SentenceTranslator::phaseChanged, this, &TranslationPanel::update);
    connect(translator, &SentenceTranslator::modelStatusChanged, this, &TranslationPanel::update);
    connect(translator, &SentenceTranslator::targetLanguageCodeChanged, this, &TranslationPanel::update);
    // A change in the vocabulary touches the add button alone, so the texts are left as they are.
    connect(vocabulary, &VocabularyStore::entriesChanged, this, &TranslationPanel::updateAddButton);
    update();
}

QWidget *TranslationPanel::buildToolbar()
{
    auto *header = new SheetHeader(windowTitle(), this);
    connect(header, &SheetHeader::closeRequested, this, &TranslationPanel::closePanel);
    m_languageButton = SheetHeader::menuButton(QStringLiteral("languageButton"),
        Kit::icon("preferences-desktop-locale-symbolic", QStyle::SP_DriveNetIcon), header);
    m_languageMenu = new LanguageMenu(m_languageButton);
    m_languageButton->setMenu(m_languageMenu);
    connect(m_languageMenu, &LanguageMenu::languagePicked, this, &TranslationPanel::selectLanguage);
    header->setTrailingWidget(m_languageButton);
    return header;
}

bool TranslationPanel::saved() const
{
    return m_saved;
}

void TranslationPanel::selectLanguage(const QString &code)
{
    // The source is copied before the language changes, so the same text can be translated again
    // whatever that change does to the phase. When idle there is no text to translate, and the
    // choice just sets the language.
    const SentenceTranslationPhase phase = m_translator->phase();
    const std::optional<QString> source
        = phase.kind == Kind::idle ? std::nullopt : std::optional<QString>(phase.source);
    m_translator->setTargetLanguageCode(code);
    emit languageSelected(code);
    // The mark belonged to the earlier translation; from here the button depends on what the
    // vocabulary contains.
    m_saved = false;
    if (source)
        m_translator->translate(*source);
    // A refresh set off by the new language may have run while m_saved was still true, so the
    // button is brought up to date here.
    update();
}

void TranslationPanel::addToVocabulary()
{
    const SentenceTranslationPhase phase = m_translator->phase();
    if (phase.kind != Kind::done)
        return;
    VocabularyEntry entry;
    entry.id = QUuid::createUuid();
    entry.term = phase.source;
    entry.translation = phase.translation;
    entry.sentence = phase.source; // the whole selection is both the term and its sentence
    entry.bookID = m_bookID;
    entry.bookTitle = m_bookTitle;
    entry.addedAt = QDateTime::currentDateTimeUtc();
    entry.reviewCount = 0;
    m_saved = m_vocabulary->add(entry);
    // A refused add shows this line when the store reports a failed write; any other refusal
    // leaves it hidden.
    m_saveFailure->setVisible(!m_saved && m_vocabulary->lastWriteFailed());
    // Called although entriesChanged leads there too: should that signal arrive inside add(),
    // m_saved would not be set yet. It also gives the button the label spoken below.
    updateAddButton();
    // The button that was pressed goes grey: say what became of the passage.
    m_announcement->announce(m_saved     ? m_addButton->text()
            : m_saveFailure->isVisible() ? m_saveFailure->text()
                                         : QString());
}

void TranslationPanel::closePanel()
{
    // reject() ends in done(), where the translator is reset.
    reject();
}

// QDialog brings accept(), reject(), Escape and the window's close button here, so the reset needs
// one place.
void TranslationPanel::done(int result)
{
    // However the panel closes, the next opening starts clean.
    m_translator->reset();
    QDialog::done(result);
}

// Hides QWidget::update(): a plain update() in this class refreshes the contents and does not ask
// for a repaint. The contents are read afresh from the translator, so it can run at any time after
// construction and be repeated. With a failed phase, for example, the source and failure blocks
// show, while the translating and done blocks and the add button are hidden.
void TranslationPanel::update()
{
    const SentenceTranslationPhase &phase = m_translator->phase();
    const QString target = m_translator->targetLanguageCode();
    m_languageButton->setText(ReadingLanguages::shortCode(target));
    m_languageButton->setAccessibleName(
        L10n::string(QStringLiteral("Langue de traduction : %1$@"), ReadingLanguages::displayName(target)));
    m_languageButton->setToolTip(m_languageButton->accessibleName());
    m_languageMenu->setCurrentLanguage(target);

    m_sourceBlock->setVisible(phase.kind != Kind::idle);
    m_sourceText->setText(phase.source);
    m_sourceText->setAccessibleName(phase.source);
    m_translatingBlock->setVisible(phase.kind == Kind::translating);
    m_doneBlock->setVisible(phase.kind == Kind::done);
    m_languageCaption->setText(ReadingLanguages::displayName(target));
    m_translationText->setText(phase.translation);
    m_translationText->setAccessibleName(phase.translation);
    m_cacheNote->setVisible(phase.kind == Kind::done && phase.fromCache);
    m_failedBlock->setVisible(phase.kind == Kind::failed);
    m_failureText->setText(phase.message);
    m_failureText->setAccessibleName(phase.message);
    updateAddButton();
    updateStatusLine();
    announceResult();
}

// Runs on each update(), including one set off by the model status or the language, so m_announced
// keeps a result already spoken from being repeated. Idle and translating give an empty result and
// leave m_announced as it was: "Bonjour" arriving, then a status change, is spoken once.
void TranslationPanel::announceResult()
{
    // The translation comes a moment after the panel opened: it is said once, as it comes.
    const SentenceTranslationPhase &phase = m_translator->phase();
    const QString result = phase.kind == Kind::done ? phase.translation
        : phase.kind == Kind::failed                ? phase.message
                                                    : QString();
    if (result.isEmpty() || result == m_announced)
        return;
    m_announced = result;
    m_announcement->announce(result);
}

void TranslationPanel::updateAddButton()
{
    const SentenceTranslationPhase &phase = m_translator->phase();
    m_addButton->setVisible(phase.kind == Kind::done);
    if (phase.kind != Kind::done) {
        // The save failure concerns a finished translation, so it goes when that does.
        m_saveFailure->hide();
        return;
    }
    // m_saved comes first, so a text just added reads "Dans le carnet" even when the store
    // contains it, and "Déjà dans le carnet" is left for one found there otherwise. The store is
    // asked about the source text alone; the target language is not passed.
    const bool kept = !m_saved && m_vocabulary->contains(phase.source);
    const QString text = m_saved ? L10n::string(QStringLiteral("Dans le carnet"))
        : kept                   ? L10n::string(QStringLiteral("Déjà dans le carnet"))
                                 : L10n::string(QStringLiteral("Ajouter au carnet"));
    m_addButton->setText(text);
    m_addButton->setAccessibleName(text);
    m_addButton->setIcon(m_saved || kept ? Kit::icon("emblem-ok-symbolic", QStyle::SP_DialogApplyButton)
                                         : Kit::icon("list-add-symbolic", QStyle::SP_FileDialogNewFolder));
    // Greyed in both cases, so the same text is not added twice from here.
    m_addButton->setEnabled(!m_saved && !kept);
}

void TranslationPanel::updateStatusLine()
{
    const TranslationModelStatus status = m_translator->modelStatus();
    const QString text = m_translator->refusalMessage(status);
    const SentenceTranslationPhase &phase = m_translator->phase();
    // A failed translation may carry this same refusal as its message; it then shows in the
    // failure block and is not repeated here.
    const bool repeated = phase.kind == Kind::failed && phase.message == text;
    m_statusLine->setText(text);
    // While the passage is recognised, a refusal would name the book's pair, not the passage's.
    m_statusLine->setVisible(
        status != TranslationModelStatus::installed && !repeated && !m_translator->isRecognising());
}
