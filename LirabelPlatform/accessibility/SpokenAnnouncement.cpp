#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>

namespace {

// The notification itself: an invisible widget named by what it says.
class AnnouncementNotice : public QWidget
{
public:
    explicit AnnouncementNotice(QWidget *window)
        : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
    }

    QString said;
};

class AnnouncementNoticeAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncementNoticeAccessible(AnnouncementNotice *notice)
        : QAccessibleWidget(notice, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<AnnouncementNotice *>(widget())->said;
        return QAccessibleWidget::text(type);
    }

    // Told as the application's own: a screen reader says the notice alone,
    // where a dialog around it would be read first, every text in it.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
};

QAccessibleInterface *noticeFactory(const QString &, QObject *object)
{
    if (auto *notice = dynamic_cast<AnnouncementNotice *>(object))
        return new AnnouncementNoticeAccessible(notice);
    return nullptr;
}

} // namespace

SpokenAnnouncement::SpokenAnnouncement(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

SpokenAnnouncement::~SpokenAnnouncement()
{
    qDeleteAll(m_notices);
}

void SpokenAnnouncement::announce(const QString &text)
{
    if (text.isEmpty() || !m_owner)
        return;
    m_text = text;
    QWidget *window = m_owner->window();
    // Those of another window go, and the oldest beyond the few kept.
    for (qsizetype i = m_notices.size() - 1; i >= 0; --i) {
        if (!m_notices[i] || m_notices[i]->parentWidget() != window || m_notices.size() - i >= keptNotices)
            delete m_notices.takeAt(i);
    }
    auto *notice = new AnnouncementNotice(window);
    notice->said = text;
    m_notices.append(notice);
    // Appearing is what a screen reader speaks; gone again at once, it
    // leaves nothing behind to be found while reading the screen.
    notice->show();
    notice->hide();
}

void SpokenAnnouncement::announceNotice(const QString &text)
{
    if (text == m_shownNotice)
        return;
    m_shownNotice = text;
    announce(text);
}
