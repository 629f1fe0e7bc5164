#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The small bar a screen shows above its content when it moved to a place
// read or heard on another device: what happened, a button back to this
// computer's place, and one to close the bar. Hidden until shown.
class ResumedElsewhereBar : public QFrame
{
    Q_OBJECT
public:
    explicit ResumedElsewhereBar(QWidget *parent = nullptr);

    // Shows message with a button labelled backText that runs goBack, then
    // hides the bar; without backText, the message alone.
    void present(const QString &message, const QString &backText, std::function<void()> goBack);

    QString message() const;
    QPushButton *backButton() const { return m_back; }

private:
    QLabel *m_message;
    QPushButton *m_back;
    QPushButton *m_close;
    std::function<void()> m_goBack;
};
