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
    delete m_notice;
}

void SpokenAnnouncement::announce(const QString &text)
{
    if (text.isEmpty() || !m_owner)
        return;
    m_text = text;
    QWidget *window = m_owner->window();
    if (m_notice && m_notice->parentWidget() != window)
        delete m_notice;
    if (!m_notice)
        m_notice = new AnnouncementNotice(window);
    static_cast<AnnouncementNotice *>(m_notice.data())->said = text;
    // Appearing is what a screen reader speaks; gone again at once, it
    // leaves nothing behind to be found while reading the screen.
    m_notice->show();
    m_notice->hide();
}

void SpokenAnnouncement::announceNotice(const QString &text)
{
    if (text == m_shownNotice)
        return;
    m_shownNotice = text;
    announce(text);
}
