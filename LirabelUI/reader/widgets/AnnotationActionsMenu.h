#pragma once

#include <QPointer>
#include <QToolButton>

#include <functional>

class QAction;
#include <QMessageBox>

// The toolbar menu of the open document's annotations: show or hide them,
// and clear them all after a confirmation. The visibility lives with the
// caller: the menu asks for a change and shows what it is told.
class AnnotationActionsMenu : public QToolButton
{
    Q_OBJECT
public:
    // onDelete runs when the clearing is confirmed; deletionMessage is shown as given.
    AnnotationActionsMenu(std::function<void()> onDelete, QWidget *parent = nullptr);

    // The visibility as the caller keeps it; updates the icon, entry and accessible value.
    void setAnnotationsVisible(bool visible);
    bool annotationsVisible() const { return m_visible; }

    // Whether there is anything to clear (the clear-all entry is disabled otherwise).
    void setHasAnnotations(bool has);
    void setDeletionMessage(const QString &message) { m_deletionMessage = message; }

    QAction *toggleAction() const { return m_toggle; }
    QAction *clearAction() const { return m_clear; }
    // The clear-all confirmation while it is shown.
    QMessageBox *confirmation() const { return m_confirmation; }

    // Opens the clear-all confirmation (the clear-all entry).
    void confirmDeletion();

signals:
    // The user asked to show (true) or hide (false) the annotations.
    void visibilityRequested(bool visible);

private:
    void update();

    std::function<void()> m_onDelete;
    bool m_visible = true;
    QString m_deletionMessage;
    QAction *m_toggle = nullptr;
    QAction *m_clear = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
