#pragma once

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The schedule's clock: the real time moved by an offset the schedule sets.
// The servers (through libfaketime) and the computers read it from files
// rewritten whole, one after the other, so all of them jump at once; each
// computer's line adds its own clock error.
class ScheduleClock
{
public:
    explicit ScheduleClock(const QString &folder);

    // The file the servers' clock is read from (calibre_fixture.py --clock).
    QString serverFile() const { return m_serverFile; }
    // The file the computers' clocks are read from (places_computer_child).
    QString computersFile() const { return m_computersFile; }

    // The schedule's time is now at (ms since the epoch); the computers'
    // wall clocks are off by skewsMs.
    [[nodiscard]] bool startAt(qint64 at, const QList<qint64> &skewsMs);
    // Time passes, or a computer sleeps through it: every clock moves on by
    // ms at once (the time lines count on the boot clock, which counts the
    // time asleep).
    [[nodiscard]] bool advance(qint64 ms);
    // Computer index's wall clock is set skewMs off.
    [[nodiscard]] bool setSkew(int index, qint64 skewMs);
    // Now on the schedule's clock, in ms since the epoch.
    qint64 now() const;

private:
    bool write() const;

    QString m_serverFile;
    QString m_computersFile;
    qint64 m_offset = 0;
    QList<qint64> m_skews;
};

// One computer of a schedule: Lirabel in a process of its own
// (places_computer_child), in a home of its own (settings, places,
// downloads, its identity), on its own clocks and network; and what the
// schedule knows of it.
class ScheduledComputer
{
public:
    ScheduledComputer(int index, QString hostName, QString library);
    ~ScheduledComputer();
    ScheduledComputer(const ScheduledComputer &) = delete;
    ScheduledComputer &operator=(const ScheduledComputer &) = delete;

    const int index;
    const QString hostName;
    // The library in use, the one it starts with.
    QString library;
    bool offline = false;
    // How many times Lirabel started on it.
    int session = 0;
    // The name its records carry on the server, as it said once started.
    QString deviceName;
    // Its positions folder, as it said once started.
    QString positionsFolder;
    // The library of the book open, empty when none is, and its page shown.
    QString openLibrary;
    int shownPage = 0;
    // The place file of each library's book it turned pages of.
    QHash<QString, QString> placeFiles;
    // What its window's alert said, in order.
    QStringList notices;

    bool isRunning() const;
    // Starts Lirabel on the server with the account (user, password);
    // empty once it says it is ready, else why not.
    QString start(const QString &program, const QString &server, const std::pair<QString, QString> &account,
        const QString &clockFile);
    // Sends a command; its answer, or why none came.
    QString ask(const QString &command);
    // Ends the process with signal (none: waits for it to end by itself);
    // true when it ended as that signal ends Lirabel (SIGKILL: killed; any
    // other: a clean exit with status 0).
    bool end(std::optional<int> signal);
    // What the process wrote on its error output, for a failure's report.
    QString errors() const;

private:
    void readOutput();

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QStringList m_answers;
    QString m_errors;
};
