#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

// The local time zone of this process (TZ) for one test's length: the
// earlier one comes back when it goes.
class LocalTimeZone
{
public:
    explicit LocalTimeZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_before;
};
