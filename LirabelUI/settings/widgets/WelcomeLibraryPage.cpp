/*
 * Lets a newcomer pick where books come from: files on the device, shown as a fixed choice, and a
 * Calibre library, which is a checkable card. The card reports its changes through calibreToggled,
 * and setWantsCalibre() sets both the card and its mark from outside. Below, the page shows either
 * the number of local books or a button to add some. Picked files go to the UnifiedLibrary, and
 * the count is refreshed when the local store emits booksChanged.
 */
#include "LirabelUI/settings/widgets/WelcomeLibraryPage.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/ImportFilter.h"
#include "LirabelUI/settings/widgets/AlwaysChosenCard.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/WelcomePages.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

WelcomeLibraryPage::WelcomeLibraryPage(UnifiedLibrary *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    const QString question = L10n::string(QStringLiteral("D'où viennent tes livres ?"));
    const QString note
        = L10n::string(QStringLiteral("Tu peux choisir les deux, ou changer d'avis plus tard."));
    layout->addWidget(WelcomePages::headline(question, 1.2, this));
    layout->addWidget(FormParts::noteLabel(note, this));
    setAccessibleDescription(question + QLatin1Char(' ') + note);

    // Always chosen, yet a stop of the keyboard: a choice the user reads.
    auto *device = new AlwaysChosenCard(this);
    auto *deviceLayout = new QVBoxLayout(device);
    deviceLayout->setContentsMargins(12, 12, 12, 12);
    const QString deviceTitle = L10n::string(QStringLiteral("Des fichiers sur l'appareil"));
    const QString deviceDetail = L10n::string(QStringLiteral(
        "EPUB et PDF ajoutés depuis Fichiers, iCloud Drive ou une autre app. Rien à installer."));
    // The mark is drawn as selected once and is not changed afterwards.
    deviceLayout->addWidget(WelcomePages::choiceRow(
        FormParts::icon(this, "computer", QStyle::SP_ComputerIcon), deviceTitle, deviceDetail, true, device));
    device->setAccessibleName(deviceTitle);
    device->setAccessibleDescription(deviceDetail);
    layout->addWidget(device);

    // A push button serves as the card, which gives it the checked state, keyboard focus and
    // clicks; the row laid inside lets the mouse through to it.
    m_calibreCard = new QPushButton(this);
    m_calibreCard->setCheckable(true);
    m_calibreCard->setFlat(false);
    auto *cardLayout = new QVBoxLayout(m_calibreCard);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    const QString calibreDetail = L10n::string(
        QStringLiteral("Tout ton catalogue, et le serveur convertit les formats Kindle en EPUB pour toi."));
    m_calibreRow = WelcomePages::choiceRow(FormParts::icon(this, "network-server", QStyle::SP_DriveNetIcon),
        L10n::string(QStringLiteral("Une bibliothèque Calibre")), calibreDetail, false, m_calibreCard);
    cardLayout->addWidget(m_calibreRow);
    // QPushButton ignores the layout inside it when working out its size, so the height is the
    // row's plus the 12-pixel margins above and below: a row of 60 needs 84.
    m_calibreCard->setMinimumHeight(m_calibreRow->sizeHint().height() + 24);
    m_calibreCard->setAccessibleName(L10n::string(QStringLiteral("Une bibliothèque Calibre")));
    m_calibreCard->setAccessibleDescription(calibreDetail);
    // Passes on both clicks and setChecked(). The mark in the row is not redrawn here but in
    // setWantsCalibre().
    connect(m_calibreCard, &QPushButton::toggled, this, &WelcomeLibraryPage::calibreToggled);
    layout->addWidget(m_calibreCard);

    m_bookCount
        = FormParts::iconTextRow(FormParts::icon(this, "emblem-ok-symbolic", QStyle::SP_DialogApplyButton),
            L10n::string(QStringLiteral("Prêt")), QString(), FormParts::green, this);
    // Found by object name inside the row, so it depends on iconTextRow() naming its label "text".
    m_bookCountText = m_bookCount->findChild<QLabel *>(QStringLiteral("text"));
    layout->addWidget(m_bookCount);
    m_addBook = new QPushButton(L10n::string(QStringLiteral("Ajouter un livre maintenant")), this);
    m_addBook->setAccessibleName(m_addBook->text());
    connect(m_addBook, &QPushButton::clicked, this, &WelcomeLibraryPage::pickFiles);
    layout->addWidget(m_addBook, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(library->local(), &LocalLibraryStore::booksChanged, this, &WelcomeLibraryPage::showBookCount);
    showBookCount();
}

void WelcomeLibraryPage::setWantsCalibre(bool wants)
{
    // setChecked() emits toggled only on a real change, so calling this from a calibreToggled
    // handler with the same value does not loop.
    m_calibreCard->setChecked(wants);
    WelcomePages::setChoiceSelected(m_calibreRow, wants);
}

void WelcomeLibraryPage::showBookCount()
{
    const qsizetype count = m_library->local()->books().size();
    // The two conditions exclude each other: with 0 books the button shows, with 3 the count.
    m_bookCount->setVisible(count > 0);
    m_addBook->setVisible(count == 0);
    if (count > 0) {
        const QString text = L10n::stringCount(QStringLiteral("%lld livres déjà sur l'appareil"), count);
        m_bookCountText->setText(text);
        m_bookCount->setAccessibleName(text);
    }
}

void WelcomeLibraryPage::pickFiles()
{
    // A missing Documents folder would show up as a file name to open.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(window(), L10n::string(QStringLiteral("Ajouter un livre maintenant")),
        QDir(documents).exists() ? documents : QDir::homePath());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(ImportFilter::forLibraryImport());
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed,
    // whether files were picked or not.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        if (!files.isEmpty())
            m_library->importFiles(files);
    });
    dialog->open();
}
