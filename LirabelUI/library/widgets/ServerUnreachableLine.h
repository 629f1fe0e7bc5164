#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The line that takes the source switch's place when the server cannot be
// reached: why, in French, and a "Réessayer" button. Hidden until told.
class ServerUnreachableLine : public QWidget
{
    Q_OBJECT
public:
    explicit ServerUnreachableLine(QWidget *parent = nullptr);

    // What the line says a failure means for the user.
    enum class Meaning {
        // No server answered; what is read here waits for it.
        outOfReachPositionsWait,
        // No server answered; no reading position goes to it anyway (no account).
        outOfReach,
        // The server answered, and refused the connection (an account refused).
        connectionRefused,
        // The server asks for an account the settings do not give; places
        // read here wait for it.
        accountNeededPositionsWait,
        // The server answered a reading position's push with an error.
        positionRefused,
    };

    // Shows the line with what the failure means, then its French text.
    void tell(const QString &failure, Meaning meaning);
    QString text() const;
    QPushButton *retryButton() const { return m_retry; }

signals:
    // The user asked to try the server again.
    void retryRequested();

private:
    QLabel *m_text;
    QPushButton *m_retry;
};
