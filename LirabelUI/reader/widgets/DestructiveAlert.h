#pragma once

#include <QMessageBox>

#include <functional>

// A window-modal question with "Annuler" (the default, and Escape) and a
// destructive "Effacer". The message may hold book or PDF text: it is shown
// as plain text. Deletes itself once answered.
namespace DestructiveAlert {

QMessageBox *open(QWidget *parent, const QString &question, const QString &message,
    std::function<void()> onErase, std::function<void()> onFinished = {});

} // namespace DestructiveAlert
