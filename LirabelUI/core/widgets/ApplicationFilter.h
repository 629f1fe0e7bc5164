#pragma once

#include <QApplication>
#include <QPointer>

namespace ApplicationFilter {

// Filter made once per process as an event filter of the whole application,
// which owns it; later calls return the same one.
template <typename Filter> Filter *installOnce()
{
    static QPointer<Filter> installed;
    if (!installed) {
        installed = new Filter(qApp);
        qApp->installEventFilter(installed);
    }
    return installed;
}

} // namespace ApplicationFilter
