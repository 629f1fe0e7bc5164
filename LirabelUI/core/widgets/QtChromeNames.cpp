/*
 * Gives scroll bars, size grips and splitter handles a localized accessible name. One
 * application-wide filter sees each widget's Polish event, asks nameFor for a name and sets it if
 * the widget has none.
 */
#include "LirabelUI/core/widgets/QtChromeNames.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QEvent>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>

void QtChromeNames::install()
{
    ApplicationFilter::installOnce<QtChromeNames>();
}

QString QtChromeNames::nameFor(const QWidget *widget)
{
    if (const auto *bar = qobject_cast<const QScrollBar *>(widget))
        return L10n::string(bar->orientation() == Qt::Vertical ? QStringLiteral("Défilement vertical")
                                                               : QStringLiteral("Défilement horizontal"));
    if (qobject_cast<const QSizeGrip *>(widget))
        return L10n::string(QStringLiteral("Redimensionner la fenêtre"));
    if (qobject_cast<const QSplitterHandle *>(widget))
        return L10n::string(QStringLiteral("Séparateur"));
    // Empty means a widget of another kind, which the filter leaves as it is.
    return {};
}

bool QtChromeNames::eventFilter(QObject *watched, QEvent *event)
{
    // Polish comes once, before a widget is first shown.
    if (event->type() != QEvent::Polish || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A name set before the widget is polished is kept.
    if (widget->accessibleName().isEmpty()) {
        const QString name = nameFor(widget);
        if (!name.isEmpty())
            widget->setAccessibleName(name);
    }
    // The event is only observed: returning true would stop the widget from being polished.
    return false;
}
