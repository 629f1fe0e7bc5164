/*
 * Supplies the welcome's ready-made pages and the rows they are built from. Small helpers make an
 * icon, a title over a detail, and a page layout without margins; the row functions combine them,
 * and the page functions stack rows, notes and bound fields. What is built belongs to the parent
 * passed in, and no state is kept between calls. Where a page takes the settings, edits reach them
 * through the FormParts bindings, so no step gathers the answers at the end. A choice row can be
 * changed after it is made, through setChoiceSelected().
 */
#include "LirabelUI/settings/widgets/WelcomePages.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace WelcomePages {

namespace {

// An icon beside the title it illustrates, named after it for a screen reader.
QLabel *iconLabel(const QIcon &icon, const QString &title, int size, int width, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setAccessibleName(title);
    // The fixed column is wider than the icon (28 in 32, or 24 in 28), so titles start at the same
    // place from row to row, whatever size the icon theme returns.
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

QWidget *titledColumn(const QString &title, const QString &detail, QFont titleFont, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel *head = FormParts::plainLabel(title, column);
    head->setFont(titleFont);
    layout->addWidget(head);
    // Without a detail no label is added, so the column has neither an empty line nor its spacing.
    if (!detail.isEmpty())
        layout->addWidget(FormParts::noteLabel(detail, column));
    return column;
}

// The page adds no margin of its own, leaving that to its container; only the gap between rows
// varies.
QVBoxLayout *pageLayout(QWidget *page, int spacing)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QWidget *headline(const QString &text, double scale, QWidget *parent)
{
    QLabel *label = FormParts::plainLabel(text, parent);
    label->setFont(FormParts::scaledFont(label->font(), scale, QFont::DemiBold));
    return label;
}

QWidget *featureRow(const QIcon &icon, const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(iconLabel(icon, title, 28, 32, row), 0, Qt::AlignTop);
    layout->addWidget(
        titledColumn(title, detail, FormParts::scaledFont(row->font(), 1.0, QFont::DemiBold), row), 1);
    row->setAccessibleName(title);
    return row;
}

// Builds an icon and title row with a mark at its trailing end. The mark starts empty and
// setChoiceSelected() draws it, for the first time here and later on demand, so both states come
// from one place.
QWidget *choiceRow(
    const QIcon &icon, const QString &title, const QString &detail, bool selected, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(iconLabel(icon, title, 24, 28, row), 0, Qt::AlignTop);
    layout->addWidget(
        titledColumn(title, detail, FormParts::scaledFont(row->font(), 1.0, QFont::DemiBold), row), 1);
    auto *mark = new QLabel(row);
    // setChoiceSelected() finds the mark by this name; the two must stay the same.
    mark->setObjectName(QStringLiteral("mark"));
    layout->addWidget(mark, 0, Qt::AlignTop);
    setChoiceSelected(row, selected);
    // Lets clicks fall through to the widget underneath, so a card that holds the row gets them.
    // The row's children are covered as well.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// Redraws the mark of a row made by choiceRow(), and must be given such a row, since it looks the
// mark up inside it. The icon gives the shape alone, and the colour is painted over it.
void setChoiceSelected(QWidget *row, bool selected)
{
    auto *mark = row->findChild<QLabel *>(QStringLiteral("mark"));
    const QIcon image = selected ? FormParts::icon(row, "emblem-ok-symbolic", QStyle::SP_DialogApplyButton)
                                 : FormParts::icon(row, "radio-symbolic", QStyle::SP_DialogNoButton);
    // A theme's symbolic glyph is dark: drawn in one colour of our own, the
    // tick shows on a dark palette as on a light one.
    QPixmap pixmap = image.pixmap(20, 20);
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's transparency and replaces its colour: a fully transparent pixel
    // stays so, an opaque one takes the full colour. In the default mode fillRect() would cover
    // the glyph with a solid square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Lightness runs from 0 to 255 and is split in the middle: a window colour of #202020 has 32
    // and gets the green written out below, one of #f0f0f0 has 240 and gets FormParts::green.
    const bool darkGround = row->palette().color(QPalette::Window).lightness() < 128;
    const QColor tick = darkGround ? QColor(0x5c, 0xc9, 0x6b) : FormParts::green;
    // An unselected mark takes the placeholder colour, which follows the palette without the test
    // above.
    painter.fillRect(pixmap.rect(), selected ? tick : row->palette().color(QPalette::PlaceholderText));
    // The painter has to let go of the pixmap before the label takes a copy of it.
    painter.end();
    mark->setPixmap(pixmap);
    mark->setAccessibleName(
        selected ? L10n::string(QStringLiteral("Choisi")) : L10n::string(QStringLiteral("Non choisi")));
    // A disabled QLabel paints its pixmap in the style's disabled look, which sets the unselected
    // mark further back.
    mark->setEnabled(selected);
}

// Shows one outcome as a mark with a title and an optional detail. The title keeps the row's
// normal font, unlike the feature and choice rows, which use a semi-bold one.
QWidget *summaryRow(bool ok, const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FormParts::markLabel(ok, row), 0, Qt::AlignTop);
    layout->addWidget(titledColumn(title, detail, row->font(), row), 1);
    row->setAccessibleName(title);
    row->setAccessibleDescription(detail);
    return row;
}

QWidget *welcomePage(AppSettings *settings, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *layout = pageLayout(page, 20);
    const QString lead = L10n::string(QStringLiteral("Ta bibliothèque Calibre, lue, annotée et traduite."));
    layout->addWidget(headline(lead, 1.4, page));
    page->setAccessibleDescription(lead);
    // Holds the texts as plain literals, so the table can be a simple array; they are converted
    // and localized only when the rows are built.
    struct Feature {
        const char *icon;
        QStyle::StandardPixmap fallback;
        const char *title;
        const char *detail;
    };
    const Feature features[] = {
        { "accessories-dictionary", QStyle::SP_FileDialogDetailedView, "Lis dans n'importe quelle langue",
            "Sélectionne un passage, la traduction arrive dans la langue de ton choix — sur l'appareil, "
            "hors-ligne." },
        { "document-edit", QStyle::SP_FileDialogContentsView, "Annote",
            "Surligne, écris des notes, garde les mots dans un carnet." },
        { "audio-headphones", QStyle::SP_MediaVolume, "Écoute en voiture",
            "Le livre se lit à voix haute, écran éteint, avec les commandes au volant." },
        { "audio-x-generic", QStyle::SP_MediaPlay, "Ou fais-t'en raconter l'essentiel",
            "Un podcast dans ta langue qui résume le livre, en trois ou en vingt minutes." },
    };
    for (const Feature &feature : features) {
        // fromUtf8() matters here, since the texts hold accents and a long dash.
        layout->addWidget(featureRow(FormParts::icon(page, feature.icon, feature.fallback),
            L10n::string(QString::fromUtf8(feature.title)), L10n::string(QString::fromUtf8(feature.detail)),
            page));
    }
    auto *box = new QFrame(page);
    box->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(12, 12, 12, 12);
    form->setVerticalSpacing(8);
    QComboBox *native = FormParts::languageCombo(L10n::string(QStringLiteral("Ma langue")), box);
    FormParts::bindCombo(native, settings, &AppSettings::nativeLanguage, &AppSettings::setNativeLanguage,
        &AppSettings::nativeLanguageChanged);
    form->addRow(L10n::string(QStringLiteral("Ma langue")), native);
    QComboBox *target = FormParts::languageCombo(L10n::string(QStringLiteral("Traduire vers")), box);
    FormParts::bindCombo(target, settings, &AppSettings::translationLanguage,
        &AppSettings::setTranslationLanguage, &AppSettings::translationLanguageChanged);
    form->addRow(L10n::string(QStringLiteral("Traduire vers")), target);
    layout->addWidget(box);
    layout->addWidget(FormParts::noteLabel(
        L10n::string(QStringLiteral(
            "Lecture et écoute partagent la même page : tu écoutes le matin, tu ouvres le livre "
            "le soir, il est au bon endroit.")),
        page));
    // Takes up the spare height so that the content stays at the top.
    layout->addStretch(1);
    return page;
}

QWidget *modelPage(AppSettings *settings, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *layout = pageLayout(page, 16);
    const QString lead = L10n::string(
        QStringLiteral("Les résumés parlés demandent un modèle de langage. Le plus simple, et le "
                       "moins cher : le faire tourner sur ton Mac."));
    layout->addWidget(FormParts::noteLabel(lead, page));
    page->setAccessibleDescription(lead);
    // The loop below puts the numbers in front, so the order here is the order shown: the first
    // becomes "1. ", the third "3. ".
    const char *steps[] = { "Installe LM Studio ou Ollama sur le Mac",
        "Charge un modèle et démarre son serveur local", "Laisse l'adresse ci-dessous telle quelle" };
    int number = 1;
    for (const char *step : steps) {
        layout->addWidget(FormParts::plainLabel(
            QString::number(number++) + QStringLiteral(". ") + L10n::string(QString::fromUtf8(step)), page));
    }
    auto *baseURL = new QLineEdit(page);
    // Shows the default address as a hint in an empty field, without writing it to the settings.
    baseURL->setPlaceholderText(AppSettings::defaultLLMBaseURL);
    baseURL->setAccessibleName(L10n::string(QStringLiteral("Adresse du modèle")));
    FormParts::bindLineEdit(baseURL, settings, &AppSettings::llmBaseURLText, &AppSettings::setLlmBaseURLText,
        &AppSettings::llmBaseURLTextChanged);
    layout->addWidget(baseURL);
    auto *model = new QLineEdit(page);
    model->setPlaceholderText(L10n::string(QStringLiteral("Nom du modèle")));
    model->setAccessibleName(L10n::string(QStringLiteral("Nom du modèle")));
    FormParts::bindLineEdit(
        model, settings, &AppSettings::llmModel, &AppSettings::setLlmModel, &AppSettings::llmModelChanged);
    layout->addWidget(model);
    layout->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("Rien ne sort alors de chez toi, et ça ne coûte rien. Une clé d'API cloud reste "
                           "possible plus tard, dans les réglages.")),
        page));
    layout->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("Tu peux sauter cette étape : lecture, traduction et narration fonctionnent sans "
                           "modèle.")),
        page));
    layout->addStretch(1);
    return page;
}

// Only informs: it takes no settings, and its one interactive part is the path, whose text can be
// selected.
QWidget *voicesPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *layout = pageLayout(page, 16);
    const QString lead = L10n::string(
        QStringLiteral("La voix de lecture est celle du système. Les voix « améliorées » d'Apple sonnent "
                       "nettement mieux sur une heure d'écoute, et elles se téléchargent gratuitement."));
    layout->addWidget(FormParts::noteLabel(lead, page));
    page->setAccessibleDescription(lead);
    QLabel *path = FormParts::plainLabel(
        L10n::string(QStringLiteral("Réglages › Accessibilité › Contenu énoncé › Voix système")), page);
    path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    path->setFrameShape(QFrame::StyledPanel);
    path->setMargin(10);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);
    layout->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("Dans Lirabel, Réglages › Voix de narration permet de choisir une voix par langue "
                           "et d'écouter un extrait. Avec deux voix dans ta langue, les conversations à "
                           "deux voix deviennent vraiment un dialogue.")),
        page));
    layout->addWidget(
        FormParts::noteLabel(L10n::string(QStringLiteral(
                                 "Lirabel ne peut pas les installer à ta place : seul le système le peut.")),
            page));
    layout->addStretch(1);
    return page;
}

} // namespace WelcomePages
