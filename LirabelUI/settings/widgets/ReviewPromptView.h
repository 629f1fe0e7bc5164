#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The small sheet asking for a word about the application. It only reports
// which button was pressed; "Ne plus me le demander" adds muted() after it.
// This platform has no store install, so there is no rating button.
class ReviewPromptView : public QDialog
{
    Q_OBJECT

public:
    explicit ReviewPromptView(QWidget *parent = nullptr);

    QPushButton *writeButton() const { return m_write; }
    QPushButton *postponeButton() const { return m_postpone; }
    QCheckBox *neverAgainToggle() const { return m_neverAgain; }

signals:
    void writeRequested();
    void postponed();
    void muted();

private:
    QPushButton *m_write;
    QCheckBox *m_neverAgain;
    QPushButton *m_postpone;
};
