#pragma once

#include "tests/app/PlacesSchedule.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class ServerThatGoesAway;
class ScheduleClock;

// Runs a schedule for real: each computer a Lirabel of its own
// (places_computer_child) against the calibre-server, killed with real
// signals, the server stopped and started, the clocks moved through their
// files. Then, everything back online, every computer opens each book read
// and must be at its latest reading in that library (PlacesOracle).
class PlacesScheduleRun
{
public:
    struct Outcome {
        // Each time the rule was broken: a computer that opened a book away
        // from its latest reading, a damage nobody was told of.
        QStringList lost;
        // Why the schedule could not be run to its end, when it could not.
        QString broken;
        // What happened, step by step, for the report of a failure.
        QStringList log;
    };

    // server runs with clock's server file as its clock (ServerThatGoesAway::setUp);
    // account: its user and password; program: places_computer_child.
    PlacesScheduleRun(ServerThatGoesAway &server, ScheduleClock &clock, QJsonObject account, QString program);

    Outcome run(const PlacesSchedule::Plan &plan);

private:
    ServerThatGoesAway &m_server;
    ScheduleClock &m_clock;
    QJsonObject m_account;
    QString m_program;
    bool m_serverUp = true;
};
