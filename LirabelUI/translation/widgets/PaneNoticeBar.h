#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class SpokenAnnouncement;

// The bar at the top of the translation pane that says why the passage is
// not translated, or that there was nothing to do, where the user looks
// right after acting, and speaks it to a screen reader as it appears. A
// failure comes with "Réessayer la traduction" beside it. Hidden while there
// is nothing to say.
class PaneNoticeBar : public QFrame
{
    Q_OBJECT
public:
    explicit PaneNoticeBar(QWidget *parent = nullptr);

    // Shows a failure in orange, with the retry button.
    void showFailure(const QString &message);
    // Shows a notice in the secondary tone, with nothing to retry.
    void showNotice(const QString &message);
    // Hides the bar.
    void clear();

    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

signals:
    // "Réessayer la traduction" was pressed.
    void retryRequested();

private:
    void present(const QString &message, bool failure);

    QLabel *m_icon;
    QLabel *m_message;
    QPushButton *m_retry;
    SpokenAnnouncement *m_announcement;
};
