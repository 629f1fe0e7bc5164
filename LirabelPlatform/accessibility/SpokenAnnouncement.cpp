#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A notification named by what it says.
class SpokenAnnouncementAccessible : public QAccessibleWidget
{
public:
    explicit SpokenAnnouncementAccessible(SpokenAnnouncement *announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<SpokenAnnouncement *>(widget())->text();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *announcementFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("SpokenAnnouncement") && object && object->isWidgetType())
        return new SpokenAnnouncementAccessible(static_cast<SpokenAnnouncement *>(object));
    return nullptr;
}

} // namespace

SpokenAnnouncement::SpokenAnnouncement(QWidget *owner)
    : QWidget(owner->window())
    , m_owner(owner)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void SpokenAnnouncement::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    m_text = text;
    // The owner may have moved to another window since.
    if (m_owner && parentWidget() != m_owner->window())
        setParent(m_owner->window());
    setGeometry(0, 0, 1, 1);
    // Appearing is what a screen reader speaks; gone again at once, it
    // leaves nothing behind to be found while reading the screen.
    show();
    hide();
}

void SpokenAnnouncement::announceNotice(const QString &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    announce(text);
}
