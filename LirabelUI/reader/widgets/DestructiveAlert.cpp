/*
 * Builds a two-button warning box, wires its callbacks and shows it without blocking, so the
 * answer arrives through onErase and onFinished rather than a return value.
 */
#include "LirabelUI/reader/widgets/DestructiveAlert.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/PlainMessageBox.h"

#include <QPushButton>

QMessageBox *DestructiveAlert::open(QWidget *parent, const QString &question, const QString &message,
    std::function<void()> onErase, std::function<void()> onFinished)
{
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    CoreWidgets::setPlainInformativeText(box, message);
    box->setWindowModality(Qt::WindowModal);
    // The box is deleted on closing, so a caller keeping the returned pointer needs a QPointer or
    // similar guard.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = box->addButton(L10n::string(QStringLiteral("Annuler")), QMessageBox::RejectRole);
    QPushButton *erase
        = box->addButton(L10n::string(QStringLiteral("Effacer")), QMessageBox::DestructiveRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [erase, onErase](QAbstractButton *button) {
        if (button == erase && onErase)
            onErase();
    });
    // Runs after either answer, unlike onErase, which needs the erase button.
    if (onFinished)
        QObject::connect(box, &QMessageBox::finished, box, [onFinished](int) { onFinished(); });
    box->open();
    return box;
}
