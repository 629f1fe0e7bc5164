#include "LirabelUI/library/widgets/PickedBooksLanding.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/widgets/TopWindow.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"

#include <QApplication>

PickedBooksLanding::PickedBooksLanding(LibraryGridView *grid, LibraryGridModel *model, QObject *parent)
    : QObject(parent)
    , m_grid(grid)
    , m_model(model)
    , m_announcement(new SpokenAnnouncement(grid))
{
}

void PickedBooksLanding::land(const QList<LibraryBook> &books)
{
    if (books.isEmpty())
        return;
    const QString text = books.size() == 1
        ? L10n::string(QStringLiteral("« %1$@ » ajouté à la bibliothèque"), books.first().title)
        : L10n::stringCount(QStringLiteral("%lld livres ajoutés à la bibliothèque"), books.size());
    const int row = m_model->rowOf(books.first().id);
    if (row < 0 || !m_grid->isVisible() || TopWindow::over(m_grid) != m_grid) {
        say(text);
        return;
    }
    m_grid->setCurrentIndex(m_model->index(row));
    m_grid->setFocus(Qt::OtherFocusReason);
    sayWhenTheKeysAreOnTheGrid(text);
}

void PickedBooksLanding::sayWhenTheKeysAreOnTheGrid(const QString &text)
{
    QObject::disconnect(m_waiting);
    if (m_grid->hasFocus()) {
        say(text);
        return;
    }
    // The window gets the keys back from the closed dialog after the import
    // may have ended: the grid takes them with the window.
    m_waiting = connect(qApp, &QApplication::focusChanged, this, [this, text](QWidget *, QWidget *now) {
        if (now != m_grid)
            return;
        QObject::disconnect(m_waiting);
        say(text);
    });
}

void PickedBooksLanding::say(const QString &text)
{
    // After what the focus change itself tells (the card, sent once the
    // grid's own focus handling is over).
    QMetaObject::invokeMethod(
        this, [this, text] { m_announcement->announce(text); }, Qt::QueuedConnection);
}
