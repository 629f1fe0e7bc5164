/*
 * Moves a test's clocks by rewriting two small files, and drives one child process through lines
 * of text on its standard input and output. Each clock change updates the offset or a skew in
 * memory, then writes both files again. A child is started in a home that outlasts it, announces
 * itself with a ready line, then answers commands one at a time until it is ended. Waiting is done
 * in the event loop, so output is sorted into answers and notices as it arrives. The computer
 * object can be started again once its process has ended.
 */
#include "tests/app/ScheduledComputer.h"

#include <QDateTime>
#include <QDir>
#include <QProcessEnvironment>
#include <QTest>

#include <QFile>

#include <csignal>
#include <cstdio>

namespace {
// Starting Lirabel, downloading a book or a server's answer on a busy machine.
constexpr int answerWait = 120000;
// Kept of a computer's error output, for a failure's report.
constexpr qsizetype errorsKept = 20000;

// Replaces the file whole: a reader sees the old text or the new one. No
// sync to the disk: the clocks live as long as the test.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    // The temporary name is in the same folder, so the rename stays on one file system and can
    // replace the old file in one step.
    const QString next = path + QStringLiteral(".next");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes what QFile still buffers; renaming before that could show a reader an
    // incomplete file.
    file.close();
    return std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}
} // namespace

ScheduleClock::ScheduleClock(const QString &folder)
    : m_serverFile(QDir(folder).filePath(QStringLiteral("server-clock")))
    , m_computersFile(QDir(folder).filePath(QStringLiteral("computers-clock")))
{
}

bool ScheduleClock::startAt(qint64 at, const QList<qint64> &skewsMs)
{
    // Only the distance to the real clock is kept, so the schedule's time keeps running: set to
    // 1000000 when the real clock says 400000, the offset is 600000, and five seconds later now()
    // gives 1005000.
    m_offset = at - QDateTime::currentMSecsSinceEpoch();
    m_skews = skewsMs;
    return write();
}

bool ScheduleClock::advance(qint64 ms)
{
    m_offset += ms;
    return write();
}

bool ScheduleClock::setSkew(int index, qint64 skewMs)
{
    // index must lie within the list given to startAt.
    m_skews[index] = skewMs;
    return write();
}

qint64 ScheduleClock::now() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_offset;
}

bool ScheduleClock::write() const
{
    QByteArray computers = QByteArray::number(m_offset) + '\n';
    for (const qint64 skew : m_skews)
        computers += QByteArray::number(skew) + '\n';
    // libfaketime's offset, in seconds.
    const QByteArray server = '+' + QByteArray::number(double(m_offset) / 1000.0, 'f', 3) + '\n';
    return replaceFile(m_computersFile, computers) && replaceFile(m_serverFile, server);
}

ScheduledComputer::ScheduledComputer(int index, QString hostName, QString library)
    : index(index)
    , hostName(std::move(hostName))
    , library(std::move(library))
{
}

ScheduledComputer::~ScheduledComputer()
{
    if (isRunning())
        (void)end(SIGKILL);
}

bool ScheduledComputer::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString ScheduledComputer::start(const QString &program, const QString &server,
    const std::pair<QString, QString> &account, const QString &clockFile)
{
    if (isRunning())
        return QStringLiteral("already running");
    // What belongs to one run is cleared here; notices, place files and error output carry over
    // from earlier runs.
    ++session;
    openLibrary.clear();
    m_answers.clear();
    m_output.clear();
    m_process = std::make_unique<QProcess>();
    // The folder belongs to the object, not to the process, so a restart finds the files the
    // previous run left.
    const QDir root(m_folder.path());
    QDir().mkpath(root.filePath(QStringLiteral("home")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    // A French reader's computer: the time of day is Paris's, daylight saving included.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Paris"));
    environment.insert(QStringLiteral("LIRABEL_SCHEDULE_USER"), account.first);
    environment.insert(QStringLiteral("LIRABEL_SCHEDULE_PASSWORD"), account.second);
    m_process->setProcessEnvironment(environment);
    m_process->setProgram(program);
    m_process->setArguments({ hostName, server, library, clockFile, QString::number(index),
        offline ? QStringLiteral("1") : QStringLiteral("0") });
    QObject::connect(
        m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { readOutput(); });
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(), [this] {
        const QByteArray chunk = m_process->readAllStandardError();
        m_errors += QString::fromUtf8(chunk);
        if (m_errors.size() > errorsKept)
            m_errors = m_errors.right(errorsKept);
    });
    m_process->start();
    if (!m_process->waitForStarted())
        return m_process->errorString();
    // An empty command writes nothing and just waits for the first line, the child's greeting.
    const QString ready = ask(QString());
    if (!ready.startsWith(QLatin1String("ready ")))
        return ready;
    // The device name may contain spaces, the folder may not: "ready /a/b My PC" gives /a/b and
    // "My PC".
    const QStringList words = ready.split(QLatin1Char(' '));
    positionsFolder = words.value(1);
    deviceName = words.mid(2).join(QLatin1Char(' '));
    return {};
}

void ScheduledComputer::readOutput()
{
    // A chunk may stop mid-line: after "ok\nnoti", "ok" is queued and "noti" waits for the rest.
    // Decoding whole lines also keeps a split UTF-8 character intact.
    m_output += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_output.left(end));
        m_output.remove(0, end + 1);
        if (line.startsWith(QLatin1String("notice ")))
            notices << line.mid(7);
        else
            m_answers << line;
    }
}

QString ScheduledComputer::ask(const QString &command)
{
    if (!isRunning())
        return QStringLiteral("fail Lirabel does not run");
    if (!command.isEmpty())
        m_process->write(command.toUtf8() + '\n');
    if (!QTest::qWaitFor([this] { return !m_answers.isEmpty() || !isRunning(); }, answerWait)) {
        return QStringLiteral("fail no answer to \"%1\"").arg(command);
    }
    // An answer that arrived before the process ended still counts, so the queue is checked rather
    // than the process state.
    if (m_answers.isEmpty())
        return QStringLiteral("fail Lirabel ended on \"%1\"").arg(command);
    return m_answers.takeFirst();
}

bool ScheduledComputer::end(std::optional<int> signal)
{
    if (!m_process)
        return false;
    if (signal && isRunning())
        ::kill(pid_t(m_process->processId()), *signal);
    // Events go on meanwhile: the output that comes is read.
    if (!QTest::qWaitFor([this] { return !isRunning(); }, answerWait))
        return false;
    readOutput();
    openLibrary.clear();
    // QProcess reports a process killed by a signal as a crash, which is the expected end here.
    // Without a signal, the clean exit below is required.
    if (signal == SIGKILL)
        return m_process->exitStatus() == QProcess::CrashExit;
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

QString ScheduledComputer::errors() const
{
    return m_errors;
}
