#pragma once

#include "LirabelUI/core/ServerTimeLine.h"

#include <QString>

#include <memory>

// The computer Lirabel runs on, as reading positions see it: the name its
// records carry on a server, and its time line to the servers.
struct ThisComputer {
    QString deviceName;
    // The clocks a time line is made over when there is none yet.
    ServerTimeLine::Clocks clocks = ServerTimeLine::Clocks::system();
    // None: positions keep the dates their writers give.
    std::shared_ptr<ServerTimeLine> timeLine;

    // The host's name ("Mac" when the system gives none), the system's clocks, no time line yet.
    static ThisComputer host();
    static QString hostName();
};
