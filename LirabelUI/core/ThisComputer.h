#pragma once

#include "LirabelUI/core/ServerTimeLine.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QSettings;
struct ServerPlace;

// The computer Lirabel runs on, as reading positions see it: the name its
// records carry on a server, and its time line to the servers.
struct ThisComputer {
    // The host name its records carried before it had a name of its own, and
    // when it got one.
    struct FormerName {
        QString name;
        QDateTime until;
        bool operator==(const FormerName &) const = default;
    };

    // The name its records carry: the host name for people to read and a
    // short part of its own ("debian · 3f2a"), since two computers may share
    // a host name. Empty: the one its settings keep (keptIn()).
    QString deviceName;
    // The clocks a time line is made over when there is none yet.
    ServerTimeLine::Clocks clocks = ServerTimeLine::Clocks::system();
    // None: positions keep the dates their writers give.
    std::shared_ptr<ServerTimeLine> timeLine;
    // Set on a computer that wrote records before it had a name of its own.
    std::optional<FormerName> formerName;

    // The host's name ("Mac" when the system gives none), the system's clocks, no time line yet.
    static ThisComputer host();
    static QString hostName();

    // The name settings keep for this computer, made and written there the
    // first time from host and a random part. A computer named now that
    // wrote records under formerHostName before (it had an account) keeps
    // that as its former name. The system's clocks, no time line yet.
    static ThisComputer keptIn(QSettings &settings, const QString &host = hostName(),
        const std::optional<QString> &formerHostName = std::nullopt);

    // Whether this computer wrote record: under its name, or under its host
    // name before it had a name of its own.
    bool wrote(const ServerPlace &record) const;
    // Whether record is one it wrote under its host name before it had a
    // name of its own: dated before this computer kept its places the way
    // it does now, it is never taken over a place it has.
    bool wroteBeforeItsName(const ServerPlace &record) const;
};
