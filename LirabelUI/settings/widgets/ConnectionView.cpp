/*
 * Builds the settings form once, as a scrolling column of sections, then keeps it in step with the
 * connection store and the settings. User choices go straight to those two objects, and their
 * change signals come back to the show methods, which read the whole state again. The failure row,
 * the connected group and the library section stay in the layout and are merely shown or hidden.
 * The two secrets follow the visibility of the form: they are loaded when it is shown and kept
 * when it is hidden or destroyed.
 */
#include "LirabelUI/settings/widgets/ConnectionView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/settings/widgets/CapabilityRow.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/HelpSection.h"
#include "LirabelUI/settings/widgets/LLMSection.h"
#include "LirabelUI/settings/widgets/ServerSection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

ConnectionView::ConnectionView(AppSettings *settings, ConnectionStore *connection,
    LanguageModel::UsageMeter *usage, std::shared_ptr<UrlOpener> opener, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_connection(connection)
    , m_opener(std::move(opener))
{
    setWindowTitle(L10n::string(QStringLiteral("Réglages")));
    const auto scrolling = FormParts::scrollingColumn(this);
    QWidget *content = scrolling.content;
    QVBoxLayout *column = scrolling.column;

    // Created in the form's order, so the keyboard focus follows it too.
    column->addWidget(languagesSection());
    // The section builders parent their widget to this form, and adding it to the column moves it
    // under the scrolled content.
    column->addWidget(listeningSection());
    m_server = new ServerSection(settings, connection, content);
    column->addWidget(m_server);

    // The row starts without text; showStatus fills it in and shows it when the connection has
    // failed.
    auto failed = FormParts::section({}, {}, content);
    failed.rows->addWidget(
        FormParts::iconTextRow(FormParts::icon(this, "dialog-warning", QStyle::SP_MessageBoxWarning),
            L10n::string(QStringLiteral("Attention")), QString(), FormParts::orange, failed.widget));
    m_failedRow = failed.widget;
    m_failedRow->setObjectName(QStringLiteral("connectionFailure"));
    column->addWidget(m_failedRow);

    // One parent for the server's capabilities and the readable formats, so that showStatus can
    // hide both with a single call.
    m_connectedGroup = new QWidget(content);
    auto *connected = new QVBoxLayout(m_connectedGroup);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(18);
    auto capabilities = FormParts::section(
        L10n::string(QStringLiteral("Ce que ce serveur sait faire")), {}, m_connectedGroup);
    // The layout is kept because showCapabilities empties and refills it on each change. The
    // format rows below are built just once, since they do not depend on the server.
    m_capabilityRows = capabilities.rows;
    connected->addWidget(capabilities.widget);
    auto formats = FormParts::section(
        L10n::string(QStringLiteral("Ce que cette version de Lirabel sait lire")), {}, m_connectedGroup);
    formats.rows->addWidget(
        new CapabilityRow(L10n::string(QStringLiteral("EPUB (Readium)")), false, formats.widget));
    formats.rows->addWidget(
        new CapabilityRow(L10n::string(QStringLiteral("PDF (PDFKit)")), true, formats.widget));
    connected->addWidget(formats.widget);
    column->addWidget(m_connectedGroup);

    auto library = FormParts::section(L10n::string(QStringLiteral("Bibliothèque")), {}, content);
    m_libraryPicker = new QComboBox(library.widget);
    m_libraryPicker->setAccessibleName(L10n::string(QStringLiteral("Bibliothèque")));
    auto *libraryForm = new QFormLayout;
    libraryForm->addRow(L10n::string(QStringLiteral("Bibliothèque")), m_libraryPicker);
    library.rows->addLayout(libraryForm);
    m_librarySection = library.widget;
    column->addWidget(m_librarySection);
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so refilling
    // the picker does not select a library.
    connect(m_libraryPicker, &QComboBox::activated, this,
        [this](int index) { m_connection->selectLibrary(m_libraryPicker->itemData(index).toString()); });

    // Digests read device books too: the model is set whether a server answers or not.
    m_llm = new LLMSection(settings, usage, content);
    column->addWidget(m_llm);

    m_help = new HelpSection(content);
    connect(m_help, &HelpSection::feedbackRequested, this, &ConnectionView::showFeedback);
    column->addWidget(m_help);
    column->addStretch(1);

    // Connected after all the widgets exist, because the show methods use them without a null
    // check. The direct calls that follow give the form its first state.
    connect(connection, &ConnectionStore::statusChanged, this, &ConnectionView::showStatus);
    connect(connection, &ConnectionStore::capabilitiesChanged, this, &ConnectionView::showCapabilities);
    connect(connection, &ConnectionStore::librariesChanged, this, &ConnectionView::showLibraries);
    connect(settings, &AppSettings::libraryIDChanged, this, &ConnectionView::showLibraries);
    showStatus();
    showCapabilities();
    showLibraries();
}

// This body runs before the QWidget destructor deletes the children, so both sections can still be
// read. Once it has ended, a hide event would no longer reach the hideEvent of this class.
ConnectionView::~ConnectionView()
{
    // Destroyed with its window still open (the application quitting).
    keepTypedSecrets();
}

QWidget *ConnectionView::languagesSection()
{
    auto section = FormParts::section(L10n::string(QStringLiteral("Langues")),
        L10n::string(QStringLiteral(
            "Les livres se lisent dans leur langue, quelle qu'elle soit. La traduction va vers "
            "la langue choisie : la tienne pour un livre étranger, ou une autre pour "
            "t'exercer. Les résumés parlés sont écrits dans ta langue.")),
        this);
    auto *form = new QFormLayout;
    section.rows->addLayout(form);
    QComboBox *native = FormParts::languageCombo(L10n::string(QStringLiteral("Ma langue")), section.widget);
    FormParts::bindCombo(native, m_settings, &AppSettings::nativeLanguage, &AppSettings::setNativeLanguage,
        &AppSettings::nativeLanguageChanged);
    form->addRow(L10n::string(QStringLiteral("Ma langue")), native);
    QComboBox *target
        = FormParts::languageCombo(L10n::string(QStringLiteral("Traduire vers")), section.widget);
    FormParts::bindCombo(target, m_settings, &AppSettings::translationLanguage,
        &AppSettings::setTranslationLanguage, &AppSettings::translationLanguageChanged);
    form->addRow(L10n::string(QStringLiteral("Traduire vers")), target);
    return section.widget;
}

QWidget *ConnectionView::listeningSection()
{
    auto section = FormParts::section(L10n::string(QStringLiteral("Lecture audio")),
        L10n::string(
            QStringLiteral("Un livre dans une autre langue est traduit à mesure, sur l'appareil, sans rien "
                           "afficher. Les livres audio sont écoutés tels qu'ils ont été enregistrés.")),
        this);
    auto *voices = new QPushButton(FormParts::icon(this, "audio-speakers", QStyle::SP_MediaVolume),
        L10n::string(QStringLiteral("Voix de narration")), section.widget);
    voices->setAccessibleName(L10n::string(QStringLiteral("Voix de narration")));
    voices->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
    connect(voices, &QPushButton::clicked, this, &ConnectionView::voiceSettingsRequested);
    section.rows->addWidget(voices);

    auto *driving = new QComboBox(section.widget);
    driving->setAccessibleName(L10n::string(QStringLiteral("En voiture, écouter en")));
    // The first entry carries a blank code and stands for no driving language: it is shown when
    // the setting is unset, and choosing it stores nullopt.
    driving->addItem(L10n::string(QStringLiteral("Langue du livre")), QString());
    for (const QString &code : ReadingLanguages::supported())
        driving->addItem(ReadingLanguages::pickerLabel(code), code);
    // findData gives -1 for a stored code that is not in the list, and max turns that into 0, so
    // the combo shows the first entry instead of nothing. The setting itself is not changed. A
    // code found at row 3 stays 3.
    const auto show = [this, driving] {
        const QSignalBlocker blocker(driving);
        driving->setCurrentIndex(
            std::max(0, driving->findData(m_settings->drivingLanguage().value_or(QString()))));
    };
    show();
    // The combo is the context object, so the connection ends when the combo is destroyed and the
    // captured pointer is never used after that.
    connect(m_settings, &AppSettings::drivingLanguageChanged, driving, show);
    connect(driving, &QComboBox::activated, this, [this, driving](int index) {
        const QString code = driving->itemData(index).toString();
        m_settings->setDrivingLanguage(code.isEmpty() ? std::nullopt : std::optional(code));
    });
    auto *form = new QFormLayout;
    form->addRow(L10n::string(QStringLiteral("En voiture, écouter en")), driving);
    section.rows->addLayout(form);
    return section.widget;
}

// Called on each showing of the form that the application itself asks for, see showEvent.
void ConnectionView::loadSecrets()
{
    m_server->loadPassword();
    m_llm->loadKey();
}

void ConnectionView::keepTypedSecrets()
{
    m_server->keepTypedPassword();
    m_llm->keepTypedKey();
}

void ConnectionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous events come from the window system, for instance when the window is minimised.
    // The form is then still in use, so nothing is stored yet.
    if (!event->spontaneous())
        keepTypedSecrets();
}

void ConnectionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window does not read the secrets again; showing the form after the
    // application hid it does.
    if (!event->spontaneous())
        loadSecrets();
}

void ConnectionView::showStatus()
{
    using Kind = ConnectionStore::Status::Kind;
    const ConnectionStore::Status status = m_connection->status();
    // Failed and connected exclude each other, and for any other kind both the row and the group
    // are hidden.
    m_failedRow->setVisible(status.kind == Kind::failed);
    if (status.kind == Kind::failed) {
        // findChild searches the whole subtree, so it reaches the label that
        // FormParts::iconTextRow named "text" inside the section. The label's parent is the icon
        // row, which carries the accessible name. Changing that object name in FormParts would
        // make this pointer null.
        auto *text = m_failedRow->findChild<QLabel *>(QStringLiteral("text"));
        text->setText(status.message);
        text->parentWidget()->setAccessibleName(status.message);
    }
    m_connectedGroup->setVisible(status.kind == Kind::connected);
}

void ConnectionView::showCapabilities()
{
    // takeAt only detaches the item from the layout. The row widget belongs to its parent widget
    // and would stay on screen, so the widget and the item are both deleted here. The loop ends
    // when takeAt returns null.
    while (QLayoutItem *item = m_capabilityRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ServerCapabilities capabilities = m_connection->capabilities();
    const QList<std::pair<QString, bool>> rows {
        { L10n::string(QStringLiteral("Catalogue")), capabilities.catalog },
        { L10n::string(QStringLiteral("Conversion de formats")), capabilities.serverSideConversion },
        { L10n::string(QStringLiteral("Recherche plein texte")), capabilities.fullTextSearch },
        { L10n::string(QStringLiteral("Synchronisation des positions")), capabilities.positionSync },
    };
    for (const auto &[title, available] : rows)
        m_capabilityRows->addWidget(new CapabilityRow(title, available, m_connectedGroup));
}

void ConnectionView::showLibraries()
{
    const QList<ConnectionStore::LibraryChoice> libraries = m_connection->libraries();
    m_librarySection->setVisible(!libraries.isEmpty());
    // Clearing and filling a combo moves its current index, so its signals are held back until the
    // method returns.
    const QSignalBlocker blocker(m_libraryPicker);
    // The list is rebuilt from scratch both when the libraries change and when the chosen library
    // changes. The selection is therefore found again by id, not by its former row.
    m_libraryPicker->clear();
    for (const auto &library : libraries)
        m_libraryPicker->addItem(library.name, library.id);
    // No library set, or one the server does not list: no selection.
    m_libraryPicker->setCurrentIndex(m_libraryPicker->findData(m_settings->libraryID().value_or(QString())));
}

void ConnectionView::showFeedback(Feedback::Kind kind)
{
    // A request made while a sheet is open is ignored, even for another kind, so a message being
    // typed is not lost. The QPointer becomes null once the closed sheet is deleted.
    if (m_feedback)
        return;
    m_feedback = new FeedbackView(kind, Feedback::diagnostics(m_settings), m_opener, this);
    m_feedback->setAttribute(Qt::WA_DeleteOnClose);
    m_feedback->open();
}
