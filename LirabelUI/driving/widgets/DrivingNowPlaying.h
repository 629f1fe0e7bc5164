#pragma once

#include <QWidget>

class DrivingMode;
class DrivingSpinner;
class QFontMetrics;
class QLabel;
class SpokenAnnouncement;

// The car screen's top band: a spinner while preparing, the current item's
// title, its second line, the language badge and the notice.
class DrivingNowPlaying : public QWidget
{
    Q_OBJECT
public:
    explicit DrivingNowPlaying(DrivingMode *mode, QWidget *parent = nullptr);

    // The band's height for the height the screen is given: 24 %, at least 96.
    static int heightFor(int available);

    // A language badge ("EN → FR") in words, as a screen reader says it.
    static QString spokenBadge(const QString &badge);

    // text cut with an ellipsis so that it wraps to at most lines lines of width.
    static QString elidedToLines(const QString &text, const QFontMetrics &metrics, int width, int lines);

    // Reads the mode again.
    void refresh();

    QString titleText() const;
    QString secondLine() const;
    QString badgeText() const;
    QString noticeText() const;
    bool isSpinning() const;

private:
    DrivingMode *m_mode;
    DrivingSpinner *m_spinner;
    QLabel *m_title;
    QLabel *m_second;
    QLabel *m_badge;
    QLabel *m_notice;
    SpokenAnnouncement *m_noticeAnnouncement;
    QString m_fullTitle;
    QString m_fullSecond;
    QString m_fullNotice;
};
