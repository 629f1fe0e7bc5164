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

    // Shows the line with the failure's French text: the server out of reach
    // (no answer), or another failure of the connection (an account refused).
    void tell(const QString &failure, bool unreachable);
    QString text() const;
    QPushButton *retryButton() const { return m_retry; }

signals:
    // The user asked to try the server again.
    void retryRequested();

private:
    QLabel *m_text;
    QPushButton *m_retry;
};
